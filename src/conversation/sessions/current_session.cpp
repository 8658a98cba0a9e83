/*
 * Keeps the current session's id in a small JSON file of the profile, reached through the file
 * share. CurrentSession falls back to ensureSession with the default id when nothing usable is
 * stored, so even a lookup can write. ensureSession does not check the id; callers with outside
 * input run validSessionID first.
 */
#include "conversation/sessions/current_session.h"

#include "common/clock.h"
#include "common/files.h"
#include "common/json.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "platform/wsl_host.h"

#include <re2/re2.h>

namespace velkin {

namespace {

constexpr std::string_view kSessionFile = ".velkin-session.json";

std::string profileRelative(const Config& cfg, std::string_view relativePath) {
  return cfg.profile + "/" + std::string(relativePath);
}

}  // namespace

bool validSessionID(std::string_view id) {
  // Compiled on the first call and then shared; C++ guarantees that this initialisation runs once
  // even with several threads.
  static const RE2 pattern(R"(^[A-Za-z0-9_:@.\-]{1,120}$)");
  return RE2::FullMatch(id, pattern);
}

std::string sessionPath(const WslHost& host, const Config& cfg) {
  return host.sharePath(cfg.distro, profileRelative(cfg, kSessionFile));
}

void bindFields(RecordFields& fields, SessionFile& f) { fields.add("id", f.id).add("started_at", f.startedAt); }

std::optional<SessionFile> readSessionFile(const WslHost& host, const Config& cfg) {
  const FileRead file = host.shareRead(sessionPath(host, cfg));
  SessionFile stored;
  if (!file.ok() || !decodeRecord(file.bytes, stored).ok()) return std::nullopt;
  return stored;
}

std::string CurrentSession(WslHost& host, const Config& cfg) {
  if (const auto stored = readSessionFile(host, cfg); stored && !trimSpace(stored->id).empty()) return stored->id;
  return ensureSession(host, cfg, std::string(kDefaultSessionID));
}

std::string ensureSession(WslHost& host, const Config& cfg, const std::string& id) {
  // Takes the time afresh on each call, so ensuring the session that is already current moves its
  // start time to now.
  const SessionFile record{id, rfc3339Local(std::chrono::system_clock::now())};
  (void)writeProfileStateFile(host, cfg, kSessionFile, dumpJson(recordJson(record), 2));  // the id stands either way
  return id;
}

Status writeProfileStateFile(WslHost& host, const Config& cfg, std::string_view relativePath,
                             std::string_view bytes) {
  const std::string posix = profileRelative(cfg, relativePath);
  // The folder has to exist before the write, and an error here returns before the file is
  // touched. dirName works on the POSIX path, so it is applied before the conversion to a share
  // path.
  if (Status st = host.shareMakeDirs(host.sharePath(cfg.distro, dirName(posix))); !st.ok()) return st;
  return host.shareWrite(host.sharePath(cfg.distro, posix), bytes, 0600);
}

}  // namespace velkin
