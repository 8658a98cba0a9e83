/*
 * Keeps one small JSON file in step with the guidance of the coming turn: text replaces the file,
 * blank guidance removes it. The path is worked out anew from the configuration on each write, and
 * an empty path means there is nothing to write or remove.
 */
#include "conversation/talk/ephemeral_turn_hint.h"

#include "common/files.h"
#include "common/text.h"
#include "platform/wsl_host.h"
#include "platform/wsl_paths.h"

namespace velkin {

namespace {

constexpr std::string_view kHintName = "ephemeral_turn_hint.json";

}  // namespace

std::string ephemeralTurnHintPath(const WslHost& host, const Config& cfg) {
  std::string_view dayRoot = trimSpace(cfg.dayRoot);
  if (dayRoot.empty()) return "";
  if (hasWindowsVolume(cfg.profile) && !hasWindowsVolume(dayRoot)) {
    return cleanWindowsPath(cfg.profile + "\\day-ephemeral\\phone\\" + std::string(kHintName));
  }
  while (!dayRoot.empty() && dayRoot.back() == '/') dayRoot.remove_suffix(1);
  // With the trailing slashes dropped, "/srv/day//" gives
  // "/srv/day/phone/ephemeral_turn_hint.json".
  return host.sharePath(cfg.distro, std::string(dayRoot) + "/phone/" + std::string(kHintName));
}

std::string ephemeralTurnHintJson(std::string_view guidance, std::chrono::system_clock::time_point now) {
  OrderedJson hint = OrderedJson::object();
  // Whole seconds since the epoch, the same unit as the lifetime beside it, so a reader can add
  // the two to get the expiry.
  hint["created_at_unix"] = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  hint["ttl_seconds"] = kTurnHintTTLSeconds;
  hint["guidance"] = trimmed(guidance);
  return dumpJson(hint);
}

void writeEphemeralTurnHint(WslHost& host, const Config& cfg, std::string_view guidance) {
  const std::string path = ephemeralTurnHintPath(host, cfg);
  if (path.empty()) return;
  if (trimSpace(guidance).empty()) {
    (void)host.shareRemove(path);  // best effort, as every write of the hint
    return;
  }
  const std::string bytes = ephemeralTurnHintJson(guidance, std::chrono::system_clock::now());
  // Without the folder the write is not attempted.
  if (!host.shareMakeDirs(dirName(path)).ok()) return;
  (void)host.shareWrite(path, bytes, 0600);  // whole or not at all; a failure keeps the old hint
}

}  // namespace velkin
