/*
 * Loads and stores the profile's identity record as JSON. One field binding serves both
 * directions, so a field added there is both read and written. Reading and writing take no lock
 * themselves; a caller that reads, changes and writes back holds lockIdentity across the whole
 * sequence.
 */
#include "backend/identity_file.h"

#include "backend/persona_text.h"
#include "common/files.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "platform/wsl_host.h"

namespace velkin {

namespace {

constexpr std::string_view kIdentityFileName = ".velkin-desktop.json";

std::string_view withoutBOM(std::string_view text) {
  // The UTF-8 byte order mark is three bytes long, and it is not part of the JSON text.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

}  // namespace

void bindFields(RecordFields& fields, Identity& identity) {
  fields.add("name", identity.name).add("pronoun", identity.pronoun).add("soul_hash", identity.soulHash);
}

std::string identityPath(const WslHost& host, const Config& cfg) {
  return host.sharePath(cfg.distro, cfg.profile + "/" + std::string(kIdentityFileName));
}

Identity ReadIdentity(const WslHost& host, const Config& cfg) {
  const FileRead file = host.shareRead(identityPath(host, cfg));
  if (!file.ok()) return {};
  Identity stored;
  RecordFields fields;
  bindFields(fields, stored);
  if (decodeRecord(withoutBOM(file.bytes), fields)) return {};
  // Name and pronoun fall back separately, so a record with only a name keeps it; soul_hash stays
  // as read.
  if (trimSpace(stored.name).empty()) stored.name = kNeutralIdentity;
  if (trimSpace(stored.pronoun).empty()) stored.pronoun = kNeutralIdentity;
  return stored;
}

Status writeIdentityFile(WslHost& host, const Config& cfg, const Identity& identity) {
  // The binding takes a mutable reference, so a const identity has to be copied first.
  Identity copy = identity;
  RecordFields fields;
  bindFields(fields, copy);
  return writeProfileText(host, cfg, identityPath(host, cfg), dumpJson(fields.toJson(), 2));
}

std::unique_lock<std::mutex> lockIdentity(const WslHost& host, const Config& cfg) {
  return lockFile(identityPath(host, cfg));
}

Status writeProfileText(WslHost& host, const Config& cfg, const std::string& path, std::string_view bytes) {
  // Only the profile folder is made, so a path in a deeper folder needs that folder to exist
  // already.
  if (Status made = host.shareMakeDirs(host.sharePath(cfg.distro, cfg.profile)); !made.ok()) return made;
  return host.shareWrite(path, bytes, 0600);
}

}  // namespace velkin
