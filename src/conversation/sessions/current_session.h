// The conversation every chat turn continues: its id is kept in <profile>/.velkin-session.json
// ({"id", "started_at"}, two-space indentation, no trailing newline), reached through the file
// share. No session is held in memory: every call reads the file again, so a switch made by one
// route is seen by the next turn at once.
#pragma once

#include "common/config.h"
#include "common/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace velkin {

class RecordFields;
class WslHost;

// The session of a fresh profile, and of any profile whose session file is missing or broken.
inline constexpr std::string_view kDefaultSessionID = "velkin-desktop";

// True when the whole id matches ^[A-Za-z0-9_:@.\-]{1,120}$ (callers trim first).
bool validSessionID(std::string_view id);

// The session file's path on the share.
std::string sessionPath(const WslHost& host, const Config& cfg);

// The current-session file's record.
struct SessionFile {
  std::string id;
  std::string startedAt;  // when the id was made current: RFC 3339, local time, whole seconds
};
// {id, started_at}
void bindFields(RecordFields& fields, SessionFile& f);

// The file as it is, when it reads and decodes (its id may be blank); nothing is written.
std::optional<SessionFile> readSessionFile(const WslHost& host, const Config& cfg);

// The stored id, as stored, when the file reads and decodes and its id is not blank; otherwise
// the default session is made current (ensureSession) and returned.
std::string CurrentSession(WslHost& host, const Config& cfg);

// Makes id current (started now) and returns it, whatever became of the write.
std::string ensureSession(WslHost& host, const Config& cfg, const std::string& id);

// The small-file write of the profile's session files: the file's folder is created owner-only
// when missing, then the file is replaced whole (0600).
Status writeProfileStateFile(WslHost& host, const Config& cfg, std::string_view relativePath,
                             std::string_view bytes);

}  // namespace velkin
