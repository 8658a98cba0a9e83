/*
 * Ties the host's file access to the customised-or-generated rule for SOUL.md.
 */
#include "conversation/identity/persona_file.h"

#include "conversation/identity/persona_text.h"
#include "platform/profile_file.h"
#include "platform/wsl_host.h"

namespace velkin {

std::string soulPath(const WslHost& host, const Config& cfg) { return profileFile(host, cfg, "SOUL.md"); }

FileRead readSOULFile(const WslHost& host, const Config& cfg) { return host.shareRead(soulPath(host, cfg)); }

Status writeSOULFile(WslHost& host, const Config& cfg, std::string_view text) {
  return writeProfileFile(host, cfg, soulPath(host, cfg), text);
}

bool soulIsCustomized(const FileRead& soul, std::string_view soulHash) {
  // The ok() test comes first because isCustomizedSoulText would take the empty text of a missing
  // file for the user's own.
  return soul.ok() && isCustomizedSoulText(soul.bytes, soulHash);
}

}  // namespace velkin
