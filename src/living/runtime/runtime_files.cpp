/*
 * Copies and backs up files through the host's share, writing only where needed. Both functions
 * can be repeated: a second copy finds equal bytes, a second backup finds the first.
 */
#include "living/runtime/runtime_files.h"

#include "common/files.h"
#include "platform/wsl_host.h"

namespace velkin {

namespace {

constexpr const char* kBackupSuffix = ".bak-rc1";

}  // namespace

Status copyFileIfChanged(WslHost& host, const std::string& source, const std::string& target, unsigned mode) {
  const FileRead from = host.shareRead(source);
  if (!from.ok()) return Error{from.error};
  const FileRead current = host.shareRead(target);
  // A target that cannot be read counts as different and is written; with equal bytes, its mode is
  // not touched.
  if (current.ok() && current.bytes == from.bytes) return {};
  if (Status made = host.shareMakeDirs(dirName(target)); !made.ok()) return made;
  return host.shareWrite(target, from.bytes, mode);
}

void backupOnce(WslHost& host, const std::string& path) {
  const std::string backup = path + kBackupSuffix;
  if (host.shareExists(backup)) return;
  const FileRead file = host.shareRead(path);
  if (!file.ok()) return;
  (void)host.shareWrite(backup, file.bytes, 0600);  // a backup that cannot be written is skipped
}

}  // namespace velkin
