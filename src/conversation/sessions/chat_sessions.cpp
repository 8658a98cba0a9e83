/*
 * Builds the session views and carries out session changes from three sources: the message store,
 * the titles file and the current-session file. ListSessions runs one grouped snippet and passes
 * its output to sessionsFromListOutput; SessionInfoOf reads the history of one session instead, so
 * counts, previews and start times of the two views can differ. Switching and creating write the
 * current-session file, renaming writes the titles file. Both views pick a title in the same
 * order: stored, first user text, fallback.
 */
#include "conversation/sessions/chat_sessions.h"

#include "common/files.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "conversation/profile/backend_paths.h"
#include "conversation/sessions/chat_history.h"
#include "conversation/sessions/current_session.h"
#include "conversation/sessions/session_titles.h"
#include "conversation/sessions/store_snippet.h"
#include "conversation/sessions/turn_envelope.h"

#include <algorithm>
#include <set>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kListSnippetLimit = 15s;
constexpr int kInfoHistoryLimit = 500;
// Used by SessionInfoOf; the list's preview is cut to 60 characters inside the snippet.
constexpr std::size_t kPreviewRunes = 48;
// Shorter than the 24 characters the list snippet sends, so clipRunes can still tell that a longer
// text was cut.
constexpr std::size_t kAutoTitleRunes = 18;
constexpr int kMaxListLimit = 100;
constexpr std::string_view kDefaultTitle = "默认对话";
constexpr std::string_view kNewSessionTitle = "新对话";
constexpr std::string_view kNoMessagesPreview = "尚未发送消息";

// The sessions of the message store. A failure of the store ends the walk quietly: what was
// gathered so far is printed.
constexpr std::string_view kListSnippet = R"PY(
LIVE = """active = 1 AND role IN ('user', 'assistant') AND content IS NOT NULL
  AND trim(content, ' ' || char(9, 10, 11, 12, 13)) <> ''"""
GROUPS = ("SELECT session_id, COUNT(*), MIN(timestamp), MAX(timestamp) FROM messages WHERE " + LIVE +
          " AND session_id IS NOT NULL AND session_id <> '' GROUP BY session_id ORDER BY MAX(timestamp) DESC LIMIT ?")
NEWEST = "SELECT content FROM messages WHERE session_id = ? AND " + LIVE + " ORDER BY id DESC LIMIT 1"
FIRST_USER = "SELECT content FROM messages WHERE session_id = ? AND active = 1 AND role = 'user' ORDER BY id ASC LIMIT 1"

def first_text(db, query, sid):
    row = db.execute(query, (sid,)).fetchone()
    return collapse(strip_envelope(text_of(row[0]))) if row else ""

def main():
    db_path = os.path.join(_IN["prof"], "state.db")
    sessions = []
    if os.path.isfile(db_path):
        try:
            with closing(open_ro(db_path)) as db:
                for sid, count, first, last in db.execute(GROUPS, (int(_IN["limit"]),)).fetchall():
                    sessions.append({
                        "id": text_of(sid), "messages": int(count),
                        "started_at": iso_utc(first), "updated_at": iso_utc(last),
                        "preview": first_text(db, NEWEST, sid)[:60],
                        "auto_title": first_text(db, FIRST_USER, sid)[:24],
                    })
        except Exception:
            pass
    print(json.dumps({"sessions": sessions}, ensure_ascii=False))
)PY";

// One row of the list snippet.
struct SessionRow {
  std::string id;
  // Counts the live, non-blank rows of the whole session, without the cap that SessionInfoOf has.
  int messages = 0;
  // The time of the earliest live message, whereas SessionInfoOf reports when the session was made
  // current.
  std::string startedAt;
  std::string updatedAt;
  std::string preview;
  // Taken from the first active user message alone, so it is empty when that message has no text
  // besides its envelope.
  std::string autoTitle;
};

void bindFields(RecordFields& f, SessionRow& r) {
  f.add("id", r.id)
      .add("messages", r.messages)
      .add("started_at", r.startedAt)
      .add("updated_at", r.updatedAt)
      .add("preview", r.preview)
      .add("auto_title", r.autoTitle);
}

// The rows of the snippet's reply, as far as they decode: a row whose fields have the wrong type
// keeps the others.
std::vector<SessionRow> decodeRows(std::string_view out) {
  std::vector<SessionRow> rows;
  const Result<Json> doc = parseJson(out);
  // Output that is not an object with a sessions array gives no rows, which is how a failed run
  // becomes an empty list.
  if (!doc.ok() || !doc->is_object()) return rows;
  const auto list = doc->find("sessions");
  if (list == doc->end() || !list->is_array()) return rows;
  for (const Json& item : *list) {
    if (!item.is_object()) continue;
    SessionRow row;
    RecordFields fields;
    // The fields refer to this row, so they must be applied before the row is moved into the list.
    bindFields(fields, row);
    (void)fields.apply(membersOf(item), WrongType::skipsMember);  // a partial row counts
    rows.push_back(std::move(row));
  }
  return rows;
}

// The default session keeps its fixed name whatever the caller offers. The views offer the id
// itself, the placeholder offers the new-session title.
std::string fallbackTitle(const std::string& id, std::string_view otherwise) {
  return id == kDefaultSessionID ? std::string(kDefaultTitle) : std::string(otherwise);
}

// An empty result means no title of the user's and sends the callers on to their next choice.
std::string storedTitle(const SessionTitles& titles, const std::string& id) {
  const auto it = titles.find(id);
  return it == titles.end() ? std::string() : it->second;
}

// The text of a stored message as the session views show it: no envelope, white space collapsed.
std::string shownText(std::string_view text) { return collapseWhiteSpace(stripInjectedTurnEnvelope(text)); }

// The file holds a single record, so a start time exists just for the session it names.
std::string startedAtOf(const Paths& paths, const std::string& id) {
  const std::optional<SessionFile> file = readSessionFile(paths.host(), paths.config());
  return file && file->id == id ? file->startedAt : std::string();
}

// The title the first user message gives, or "" when there is none.
std::string titleFromMessages(const std::vector<ChatMessage>& messages) {
  // Messages come oldest first. User messages that collapse to nothing are passed over, so a later
  // one can still give the title.
  for (const ChatMessage& m : messages) {
    if (m.role != "user") continue;
    const std::string text = shownText(m.text);
    if (!text.empty()) return clipRunes(text, kAutoTitleRunes);
  }
  return "";
}

// Leaves updatedAt empty and the count at 0, and skips the first-message title because there is no
// message to take it from.
SessionInfo placeholderOf(const Paths& paths, const SessionTitles& titles, const std::string& current) {
  SessionInfo info;
  info.id = current;
  info.title = storedTitle(titles, current);
  if (info.title.empty()) info.title = fallbackTitle(current, kNewSessionTitle);
  info.startedAt = startedAtOf(paths, current);
  info.preview = std::string(kNoMessagesPreview);
  info.current = true;
  return info;
}

}  // namespace

void bindFields(RecordFields& f, SessionInfo& s) {
  f.add("id", s.id)
      .add("title", s.title)
      .add("started_at", s.startedAt)
      .add("updated_at", s.updatedAt)
      .add("messages", s.messages)
      .add("preview", s.preview)
      .add("current", s.current);
}

std::string NewSession(const Paths& paths) {
  // The id needs no validSessionID check: it is built from letters, digits and hyphens. A call at
  // 05:06:07 local time ends in 050607.
  return ensureSession(paths.host(), paths.config(), "velkin-" + compactLocalTime(paths.now()));
}

Result<SessionInfo> SwitchSession(const Paths& paths, std::string_view id) {
  const std::string trimmedID = trimmed(id);
  // Checked before anything is written, so a rejected id leaves the current session as it was.
  if (!validSessionID(trimmedID)) return Error{std::string(kInvalidSessionID)};
  // Must come before SessionInfoOf, which reads the file back for the current flag and the start
  // time.
  ensureSession(paths.host(), paths.config(), trimmedID);
  return SessionInfoOf(paths, trimmedID);
}

Status RenameSession(const Paths& paths, std::string_view id, std::string_view title) {
  const std::string trimmedID = trimmed(id);
  const std::string trimmedTitle = trimmed(title);
  if (!validSessionID(trimmedID)) return Error{std::string(kInvalidSessionID)};
  // The limit counts characters, not bytes: 40 Chinese characters pass although they take 120
  // bytes in UTF-8.
  if (runeCount(trimmedTitle) > kMaxTitleRunes) return Error{std::string(kTitleTooLong)};

  // Held until the function returns, so load, change and write are one step. Without it, two
  // renames could load the same map and the later write would drop the earlier title.
  const auto lock = lockFile(sessionTitlesPath(paths.host(), paths.config()));
  Result<SessionTitles> titles = loadSessionTitles(paths.host(), paths.config());
  // Going on with an empty map instead would lose the other titles, because the write below
  // replaces the file with this map.
  if (!titles.ok()) return Error{titles.error()};
  if (trimmedTitle.empty()) {
    titles->erase(trimmedID);
  } else {
    (*titles)[trimmedID] = trimmedTitle;
  }
  return writeSessionTitles(paths.host(), paths.config(), *titles);
}

SessionInfo SessionInfoOf(const Paths& paths, const std::string& id) {
  const SessionTitles titles = readSessionTitles(paths.host(), paths.config());
  // Can write the file itself, making the default session current when no usable id is stored. It
  // therefore runs before startedAtOf reads that file.
  const std::string current = CurrentSession(paths.host(), paths.config());
  SessionInfo info;
  info.id = id;
  info.title = storedTitle(titles, id);
  info.current = id == current;
  info.startedAt = startedAtOf(paths, id);

  // The cap bounds both the count and the search for a title: with 600 messages the count is 500
  // and the search starts at the 101st.
  const ChatHistory history = readHistory(paths, id, kInfoHistoryLimit);
  // A failed history read is treated like an empty one: count 0, no preview, and the title from
  // the stored one or the fallback.
  const std::vector<ChatMessage> messages = history.messages.value_or(std::vector<ChatMessage>{});
  info.messages = static_cast<int>(messages.size());
  if (!messages.empty()) {
    // History is oldest first, so the last element is the newest message.
    info.updatedAt = messages.back().at;
    info.preview = clipRunes(shownText(messages.back().text), kPreviewRunes);
  }
  if (info.title.empty()) info.title = titleFromMessages(messages);
  if (info.title.empty()) info.title = fallbackTitle(id, id);
  return info;
}

std::vector<SessionInfo> ListSessions(const Paths& paths, int limit) {
  const std::string current = CurrentSession(paths.host(), paths.config());
  const SessionTitles titles = readSessionTitles(paths.host(), paths.config());
  // A limit out of range is replaced, not clamped: 0 and 101 both become 40, while 100 stays 100.
  const int effective = limit >= 1 && limit <= kMaxListLimit ? limit : kSessionListLimit;

  const Json input = {{"prof", snippetProfile(paths)}, {"limit", effective}};
  const Result<std::string> out = runStoreSnippet(paths, kListSnippet, input, "error", kListSnippetLimit);
  std::vector<SessionInfo> list = sessionsFromListOutput(out.ok() ? *out : "", titles, current);
  const bool listed = std::any_of(list.begin(), list.end(), [&](const SessionInfo& s) { return s.id == current; });
  // The placeholder is added after the snippet's limit has applied, so a full list of 40 grows to
  // 41.
  if (!trimSpace(current).empty() && !listed) list.insert(list.begin(), placeholderOf(paths, titles, current));
  return list;
}

std::vector<SessionInfo> sessionsFromListOutput(std::string_view output, const SessionTitles& titles,
                                                const std::string& current) {
  std::vector<SessionInfo> list;
  std::set<std::string> seen;
  for (const SessionRow& row : decodeRows(output)) {
    // The first row for an id wins, which keeps the newest-first order of the snippet.
    if (row.id.empty() || !seen.insert(row.id).second) continue;
    SessionInfo info{.id = row.id,
                     .title = storedTitle(titles, row.id),
                     .startedAt = row.startedAt,
                     .updatedAt = row.updatedAt,
                     .messages = row.messages,
                     .preview = trimmed(stripInjectedTurnEnvelope(row.preview)),
                     .current = row.id == current};
    // The snippet has already collapsed the white space, so trimming is enough here, unlike in
    // titleFromMessages.
    if (info.title.empty()) info.title = clipRunes(trimmed(stripInjectedTurnEnvelope(row.autoTitle)), kAutoTitleRunes);
    if (info.title.empty()) info.title = fallbackTitle(row.id, row.id);
    list.push_back(std::move(info));
  }
  return list;
}

}  // namespace velkin
