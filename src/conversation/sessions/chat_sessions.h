// Chat sessions: the named conversations the user starts, switches and renames. The gateway
// stores every turn in its message store under the session id the desktop sends; the desktop
// keeps which session is current (current_session.h) and the user's titles (session_titles.h)
// beside it in the profile. Nothing is held in memory: every call reads the files again.
#pragma once

#include "common/result.h"
#include "conversation/sessions/session_titles.h"

#include <string>
#include <string_view>
#include <vector>

namespace velkin {

class Paths;
class RecordFields;

struct SessionInfo {
  std::string id;
  std::string title;
  std::string startedAt;  // when it was made current (current-session file), else ""
  std::string updatedAt;  // the newest stored message's time, else ""
  int messages = 0;
  std::string preview;
  bool current = false;
};

// {id, title, started_at, updated_at, messages, preview, current}
void bindFields(RecordFields& fields, SessionInfo& s);

inline constexpr std::string_view kInvalidSessionID = "无效的会话标识";
inline constexpr std::string_view kTitleTooLong = "会话名称最多 40 个字";
inline constexpr std::size_t kMaxTitleRunes = 40;
inline constexpr int kSessionListLimit = 40;  // what both session routes ask for

// A new id from the readers' clock, "velkin-<YYYYMMDD>-<HHMMSS>" local, made current. Two calls
// in the same second give the same id.
std::string NewSession(const Paths& paths);

// Makes the trimmed id current (it need not be stored anywhere yet) and describes it. Error:
// kInvalidSessionID.
Result<SessionInfo> SwitchSession(const Paths& paths, std::string_view id);

// Stores the trimmed title under the trimmed id (a blank title removes the entry), under the
// titles file's lock. Errors: kInvalidSessionID, kTitleTooLong, a titles file that cannot be
// read or decoded (it stays as it is), the write's error.
Status RenameSession(const Paths& paths, std::string_view id, std::string_view title);

// One session from the titles, the current-session file and its newest 500 stored messages:
// preview of the newest (48 characters and "…"), a title of the user's, else the first user
// message's (18 and "…"), else "默认对话" for the default session, else the id.
SessionInfo SessionInfoOf(const Paths& paths, const std::string& id);

// The sessions of the message store with at least one live, non-blank user or assistant message,
// newest activity first, at most `limit` (40 unless 1 to 100); the current session in front as a
// placeholder ("尚未发送消息") when the store has nothing for it. A missing or failing store
// gives the placeholder alone.
std::vector<SessionInfo> ListSessions(const Paths& paths, int limit);

// The sessions of the list snippet's printed {"sessions": [...]} in its order, as far as they
// decode (a row's mistyped fields are left at their defaults, rows without an id and repeats
// skipped): the user's title, else the first user message's (envelope taken off, 18 characters),
// else "默认对话" for the default session, else the id; `current` marks the current one. Output
// that is not such an object gives none.
std::vector<SessionInfo> sessionsFromListOutput(std::string_view output, const SessionTitles& titles,
                                                const std::string& current);

}  // namespace velkin
