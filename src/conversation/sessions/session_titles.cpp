/*
 * Loads and saves the user's session titles as one JSON object in the profile. Loading keeps a
 * missing file apart from a broken one, and the two readers differ in what they do with the error:
 * loadSessionTitles passes it on, readSessionTitles drops it.
 */
#include "conversation/sessions/session_titles.h"

#include "common/json.h"
#include "conversation/sessions/current_session.h"
#include "platform/profile_file.h"
#include "platform/wsl_host.h"

namespace velkin {

namespace {

constexpr std::string_view kTitlesFile = ".velkin-sessions-meta.json";

Result<SessionTitles> decodeTitles(std::string_view text) {
  const Result<Json> doc = parseJson(text);
  if (!doc.ok()) return Error{doc.error()};
  if (!doc->is_object()) return Error{"the session titles are not a JSON object"};
  SessionTitles titles;
  for (const auto& [id, title] : doc->items()) {
    if (title.is_null()) continue;
    // One wrong member fails the whole file: {"a": "x", "b": 5} gives an error, not just the title
    // of "a", whereas with null for "b" the result holds "a" alone.
    if (!title.is_string()) return Error{"the title of session " + id + " is not a text"};
    titles[id] = title.get<std::string>();
  }
  return titles;
}

}  // namespace

std::string sessionTitlesPath(const WslHost& host, const Config& cfg) {
  return profileFile(host, cfg, kTitlesFile);
}

Result<SessionTitles> loadSessionTitles(const WslHost& host, const Config& cfg) {
  const FileRead file = host.shareRead(sessionTitlesPath(host, cfg));
  // Only a missing file counts as empty. Any other failure must stay an error, or a caller that
  // changes one title and writes the map back would wipe the rest.
  if (file.state == ReadState::missing) return SessionTitles{};
  if (!file.ok()) return Error{file.error};
  return decodeTitles(file.bytes);
}

SessionTitles readSessionTitles(const WslHost& host, const Config& cfg) {
  // The error is lost here, so this result is for display and must not be written back.
  return loadSessionTitles(host, cfg).valueOr(SessionTitles{});
}

Status writeSessionTitles(WslHost& host, const Config& cfg, const SessionTitles& titles) {
  Json doc = Json::object();
  for (const auto& [id, title] : titles) doc[id] = title;
  return writeProfileStateFile(host, cfg, kTitlesFile, dumpJson(doc, 2));
}

}  // namespace velkin
