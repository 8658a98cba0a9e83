/*
 * Loads and saves the identity record as JSON, with bindFields giving the member names and their
 * order to both directions.
 */
#include "conversation/identity/identity_file.h"

#include "common/files.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "conversation/identity/persona_text.h"
#include "platform/profile_file.h"
#include "platform/wsl_host.h"

namespace velkin {

void bindFields(RecordFields& fields, Identity& identity) {
  fields.add("name", identity.name).add("pronoun", identity.pronoun).add("soul_hash", identity.soulHash);
}

std::string identityPath(const WslHost& host, const Config& cfg) {
  return profileFile(host, cfg, ".velkin-desktop.json");
}

Identity ReadIdentity(const WslHost& host, const Config& cfg) {
  const FileRead file = host.shareRead(identityPath(host, cfg));
  if (!file.ok()) return {};
  Identity stored;
  // Decoding goes into a separate record, and a failure returns a fresh default rather than a
  // half-filled one.
  if (!decodeRecord(withoutBOM(file.bytes), stored).ok()) return {};
  if (trimSpace(stored.name).empty()) stored.name = kNeutralIdentity;
  if (trimSpace(stored.pronoun).empty()) stored.pronoun = kNeutralIdentity;
  return stored;
}

Status writeIdentityFile(WslHost& host, const Config& cfg, const Identity& identity) {
  return writeProfileFile(host, cfg, identityPath(host, cfg), dumpJson(recordJson(identity), 2));
}

std::unique_lock<std::mutex> lockIdentity(const WslHost& host, const Config& cfg) {
  // A std::mutex is not recursive: a thread that holds this lock must release it before asking for
  // it again.
  return lockFile(identityPath(host, cfg));
}

}  // namespace velkin
