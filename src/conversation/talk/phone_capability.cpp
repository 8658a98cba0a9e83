/*
 * Locates the day service's capability file from the configuration and reads the token out of it
 * through the host's file share.
 */
#include "conversation/talk/phone_capability.h"

#include "common/files.h"
#include "common/json.h"
#include "common/text.h"
#include "platform/wsl_host.h"
#include "platform/wsl_paths.h"

namespace velkin {

std::string phoneCapabilityPath(const WslHost& host, const Config& cfg) {
  std::string_view dayRoot = trimSpace(cfg.dayRoot);
  if (dayRoot.empty()) return "";
  if (hasWindowsVolume(dayRoot)) return cleanWindowsPath(std::string(dayRoot) + "\\run\\phone-capability.json");
  if (hasWindowsVolume(cfg.profile)) return "";
  while (!dayRoot.empty() && dayRoot.back() == '/') dayRoot.remove_suffix(1);
  // "/srv/day//" leads to "/srv/day/run/phone-capability.json"; a bare "/" is trimmed to nothing
  // and leads to "/run/phone-capability.json".
  return host.sharePath(cfg.distro, std::string(dayRoot) + "/run/phone-capability.json");
}

// Each failure on the way gives the same empty string, so callers cannot tell a missing file from
// a malformed one.
std::string readSubjectPhoneCapabilityToken(const WslHost& host, const Config& cfg) {
  const std::string path = phoneCapabilityPath(host, cfg);
  if (path.empty()) return "";
  const FileRead file = host.shareRead(path);
  if (!file.ok()) return "";
  const Result<Json> doc = parseJson(file.bytes);
  if (!doc.ok() || !doc.value().is_object()) return "";
  const Json* token = jsonMember(doc.value(), "token");
  return token != nullptr && token->is_string() ? trimmed(token->get<std::string>()) : "";
}

}  // namespace velkin
