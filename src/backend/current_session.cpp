/*
 * Keeps the current session id in a small JSON record inside the profile, reached through the
 * host's share paths. Reading doubles as repair: a record that cannot be read or decoded, or whose
 * id is blank, is replaced by one with the default id. Profile files are written through one
 * helper that makes the parent folder first.
 */
#include "backend/current_session.h"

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

// The current-session file: {"id", "started_at"}.
struct SessionRecord {
  std::string id;
  std::string startedAt;
};

void bindFields(RecordFields& fields, SessionRecord& r) { fields.add("id", r.id).add("started_at", r.startedAt); }

std::string profileRelative(const Config& cfg, std::string_view relativePath) {
  return cfg.profile + "/" + std::string(relativePath);
}

}  // namespace

bool validSessionID(std::string_view id) {
  static const RE2 pattern(R"(^[A-Za-z0-9_:@.\-]{1,120}$)");
  return RE2::FullMatch(id, pattern);
}

std::string sessionPath(const WslHost& host, const Config& cfg) {
  return host.sharePath(cfg.distro, profileRelative(cfg, kSessionFile));
}

std::string CurrentSession(WslHost& host, const Config& cfg) {
  const FileRead file = host.shareRead(sessionPath(host, cfg));
  if (file.ok()) {
    SessionRecord stored;
    // An id of white space only counts as none; a usable one is returned exactly as stored, not
    // trimmed.
    if (decodeRecord(file.bytes, stored).ok() && !trimSpace(stored.id).empty()) return stored.id;
  }
  return ensureSession(host, cfg, std::string(kDefaultSessionID));
}

std::string ensureSession(WslHost& host, const Config& cfg, const std::string& id) {
  // started_at is taken afresh on each call, even when the id stays the same.
  const SessionRecord record{id, rfc3339Local(std::chrono::system_clock::now())};
  (void)writeProfileStateFile(host, cfg, kSessionFile, dumpJson(recordJson(record), 2));  // the id stands either way
  return id;
}

Status writeProfileStateFile(WslHost& host, const Config& cfg, std::string_view relativePath,
                             std::string_view bytes) {
  const std::string posix = profileRelative(cfg, relativePath);
  // The parent comes from the POSIX path before it is mapped to a share path, so a relativePath
  // with subfolders works too.
  if (Status st = host.shareMakeDirs(host.sharePath(cfg.distro, dirName(posix))); !st.ok()) return st;
  return host.shareWrite(host.sharePath(cfg.distro, posix), bytes, 0600);
}

}  // namespace velkin
