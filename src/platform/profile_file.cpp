/*
 * Reads and writes profile files through the host's share. The update goes through the plain read
 * and writes back only what that read accepted, so its errors protect the old content.
 */
#include "platform/profile_file.h"

#include "common/config.h"
#include "common/files.h"
#include "common/text.h"
#include "platform/wsl_host.h"

namespace velkin {

std::string profileFile(const WslHost& host, const Config& cfg, std::string_view relative) {
  return host.sharePath(cfg.distro, cfg.profile + "/" + std::string(relative));
}

Status writeProfileFile(WslHost& host, const Config& cfg, const std::string& path, std::string_view bytes) {
  if (Status made = host.shareMakeDirs(host.sharePath(cfg.distro, cfg.profile)); !made.ok()) return made;
  return host.shareWrite(path, bytes, 0600);
}

Result<Json> readProfileObject(const WslHost& host, const std::string& path, std::string_view name) {
  const FileRead file = host.shareRead(path);
  if (file.state == ReadState::missing) return Json::object();
  if (!file.ok()) return Error{file.error};
  // The view points into file.bytes, so file must stay alive until parsing is done.
  const std::string_view text = withoutBOM(file.bytes);
  if (trimSpace(text).empty()) return Json::object();
  Result<Json> parsed = parseJson(text);
  if (!parsed.ok()) return Error{std::string(name) + " 无法解析，未改动：" + parsed.error()};
  if (parsed->is_null()) return Json::object();
  // A file holding [1] stops here, which keeps updateProfileObject from writing over it.
  if (!parsed->is_object()) return Error{std::string(name) + " 不是 JSON 对象，未改动"};
  return parsed;
}

Status updateProfileObject(WslHost& host, const std::string& path, std::string_view name,
                           const std::function<void(Json&)>& change, int indent) {
  // Taken before the read and held until the write has returned; locking only the write would let
  // two updates start from the same content and one lose its change.
  const auto lock = lockFile(path);
  Result<Json> loaded = readProfileObject(host, path, name);
  if (!loaded.ok()) return Error{loaded.error()};
  change(*loaded);
  return host.shareWrite(path, dumpJson(*loaded, indent), 0600);
}

Result<std::string> setAsideDamagedFile(WslHost& host, const std::string& path, std::string_view bytes) {
  Result<std::string> aside = damagedCopyName(path, [&host](const std::string& name) { return host.shareExists(name); });
  if (!aside.ok()) return aside;
  // An error here tells the caller that there is no complete copy yet.
  if (Status written = host.shareWrite(*aside, bytes, 0600); !written.ok()) return Error{written.error()};
  return aside;
}

}  // namespace velkin
