/*
 * Installs the desktop program into a folder and registers it with the user's session.
 * performNativeSetup settles on a folder, lets every refusal fall before anything is written, ends
 * a running desktop, and then copies the program, its script and its icon. Autostart, shortcuts
 * and the uninstall entry follow, because they point at the copied program. The uninstall entry
 * also carries the install location to the next setup, which reads it back as the default folder
 * and as proof that the folder belongs to velkin.
 */
#include "lifecycle/native_setup.h"

#include "common/error_text.h"
#include "common/files.h"
#include "common/log.h"
#include "common/tasks.h"
#include "common/text.h"
#include "common/version.h"
#include "lifecycle/bootstrap_script.h"
#include "lifecycle/install_folder_contents.h"
#include "lifecycle/install_folder_rules.h"
#include "platform/autostart.h"
#include "platform/desktop_entry.h"
#include "platform/instance_lock.h"
#include "server/embedded_assets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr const char* kProgramComment = "velkin · 雾汀日常陪伴桌面端";
constexpr const char* kUninstallName = "卸载 velkin";
constexpr const char* kUninstallComment = "安全卸载 velkin";
constexpr const char* kEstimatedSizeKB = "10500";
// How long an install waits for the desktop it ended to let go of the app-data folder.
constexpr auto kHolderGoneLimit = 10s;

// Reads errno when called, so it has to run before any cleanup such as close, which may change it.
std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Compares device and inode, so two spellings or links of one file are equal. If either path
// cannot be read the answer is false, as on a first install where the target does not exist yet.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Copies until read returns 0, then flushes to disk, so the caller renames a file whose bytes have
// been written out. A 150000-byte file takes full reads of 65536, 65536 and 18928 bytes.
Status copyInto(int from, int to) {
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(from, buf, sizeof buf);
    if (n == 0) return ::fsync(to) == 0 ? Status::success() : Status(Error{errnoText("fsync")});
    if (n < 0) {
      // A signal interrupted the read before it got any data; it is simply repeated.
      if (errno == EINTR) continue;
      return Error{errnoText("read")};
    }
    if (Status st = writeAllToFd(to, std::string_view(buf, static_cast<std::size_t>(n))); !st.ok()) return st;
  }
}

// Only the target is quoted. args is appended as it stands, so it must already be in the form an
// Exec line expects.
DesktopEntryKeys programEntry(const std::string& folder, const std::string& target, const std::string& name,
                              const std::string& comment, const std::string& args) {
  std::string exec = quoteExecArgument(target);
  if (!args.empty()) exec += " " + args;
  return {{"Type", "Application"}, {"Name", name},   {"Comment", comment},
          {"Exec", exec},          {"Path", folder}, {"Icon", joinPath(folder, "icon.ico")},
          {"Terminal", "false"}};
}

// Empty bytes leave the file at that path untouched. A failed write is logged and does not stop
// the setup, unlike a failed copy of the program.
void writeEmbedded(const std::string& path, std::string_view bytes, unsigned mode) {
  if (bytes.empty()) return;
  if (Status st = writeFileAtomic(path, bytes, mode); !st.ok()) logf("setup: 写入 {} 失败（{}）", path, st.error());
}

}  // namespace

// Empty when there is no entry, it cannot be read, or it lacks the key. The location is cleaned
// again, so it compares with a chosen folder in the same form.
std::string recordedInstallLocation(const InstallPlaces& places) {
  if (places.uninstallEntry.empty()) return {};
  const FileRead entry = readFile(places.uninstallEntry);
  if (!entry.ok()) return {};
  const std::optional<std::string> location =
      entryValue(parseDesktopEntry(entry.bytes), "X-Velkin-InstallLocation");
  return location ? cleanFolder(*location) : std::string();
}

std::string defaultInstallDir(const InstallPlaces& places) {
  std::string recorded = recordedInstallLocation(places);
  return recorded.empty() ? places.defaultDir : recorded;
}

// Moves the existing file to .old, writes the new one as .tmp beside it, renames that into place
// and then deletes .old. The new bytes go to a new file because Linux refuses to open a running
// program for writing, while renaming it is allowed.
Status copyFileAtomic(const std::string& source, const std::string& destination, unsigned mode) {
  // Setup started from the installed program itself: source and destination are one file, and
  // moving it aside would gain nothing.
  if (sameFile(source, destination)) return Status::success();
  const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return Error{errnoText("open " + source)};
  const std::string old = destination + ".old";
  const std::string tmp = destination + ".tmp";
  ::unlink(old.c_str());
  // ENOENT is the first install, with nothing to move aside; any other error stops before the new
  // file is created.
  if (::rename(destination.c_str(), old.c_str()) != 0 && errno != ENOENT) {
    // The error text is taken before close, which could overwrite errno.
    const Status failed = Error{errnoText("rename " + destination)};
    ::close(from);
    return failed;
  }
  const int to = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  Status st = to < 0 ? Status(Error{errnoText("create " + tmp)}) : Status::success();
  // open applies the umask to the mode, so fchmod sets it exactly: under umask 077 a requested
  // 0755 would otherwise end as 0700.
  if (st.ok()) st = ::fchmod(to, mode) == 0 ? copyInto(from, to) : Status(Error{errnoText("chmod " + tmp)});
  // close can report a late write error, so it counts as a failure too, but it never replaces an
  // earlier one.
  if (to >= 0 && ::close(to) != 0 && st.ok()) st = Error{errnoText("close " + tmp)};
  ::close(from);
  // Both names are in one folder and so normally on one file system, which rename needs.
  if (st.ok() && ::rename(tmp.c_str(), destination.c_str()) != 0) st = Error{errnoText("rename " + tmp)};
  if (!st.ok()) {
    ::unlink(tmp.c_str());
    return st;
  }
  ::unlink(old.c_str());
  return st;
}

Status setAutostartForTarget(const InstallPlaces& places, const std::string& target, bool on) {
  return SetAutostart(on, AutostartPlace{places.autostartEntry, target});
}

// recordedInstallLocation reads X-Velkin-InstallLocation back, so the key must stay the same in
// both places. The target is quoted in the two uninstall commands, which are command lines, and
// left plain as the icon's path.
Status writeUninstallEntry(const InstallPlaces& places, const std::string& folder, const std::string& target) {
  if (places.uninstallEntry.empty()) return Error{"找不到应用登记目录"};
  const std::string quoted = quoteExecArgument(target);
  return writeDesktopEntry(places.uninstallEntry,
                           {{"Type", "Application"},
                            {"Name", "velkin"},
                            {"NoDisplay", "true"},
                            {"X-Velkin-DisplayName", "velkin"},
                            {"X-Velkin-DisplayVersion", std::string(kProgramVersion)},
                            {"X-Velkin-Publisher", "velkin"},
                            {"X-Velkin-DisplayIcon", target},
                            {"X-Velkin-InstallLocation", folder},
                            {"X-Velkin-UninstallString", quoted + " --uninstall-ui"},
                            {"X-Velkin-QuietUninstallString", quoted + " --uninstall"},
                            {"X-Velkin-NoModify", "1"},
                            {"X-Velkin-NoRepair", "1"},
                            {"X-Velkin-EstimatedSize", kEstimatedSizeKB}},
                           0600);
}

// An empty place is skipped, and write failures are ignored because the program runs without
// shortcuts.
void createSetupShortcuts(const InstallPlaces& places, const std::string& folder, const std::string& target,
                          bool desktopShortcut) {
  if (!places.menuDir.empty()) {
    (void)writeDesktopEntry(joinPath(places.menuDir, "velkin.desktop"),
                            programEntry(folder, target, "velkin", kProgramComment, ""), 0644);
    (void)writeDesktopEntry(joinPath(places.menuDir, "velkin-uninstall.desktop"),
                            programEntry(folder, target, kUninstallName, kUninstallComment, "--uninstall-ui"), 0644);
  }
  if (places.desktopShortcut.empty()) return;
  // Turning the choice off also removes a shortcut left by an earlier install.
  if (!desktopShortcut) {
    (void)removeFile(places.desktopShortcut);
    return;
  }
  (void)writeDesktopEntry(places.desktopShortcut, programEntry(folder, target, "velkin", kProgramComment, ""), 0755);
}

// The whole menu folder is deleted with everything in it, so menuDir must be a folder of velkin's
// own and not the shared applications folder.
void removeShortcutsAndUninstallEntry(const InstallPlaces& places) {
  if (!places.desktopShortcut.empty()) (void)removeFile(places.desktopShortcut);
  if (!places.menuDir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(places.menuDir, ec);
  }
  if (!places.uninstallEntry.empty()) (void)removeFile(places.uninstallEntry);
}

Result<std::string> performNativeSetup(const SetupContext& context, const SetupChoice& choice) {
  std::string folder = cleanFolder(choice.folder);
  // Blank input cleans to "", and input such as "./" or "a/.." cleans to "."; both count as no
  // choice. Another relative path, such as "apps", is refused below as not absolute.
  if (folder.empty() || folder == ".") folder = defaultInstallDir(context.places);
  if (std::optional<std::string> refusal = installFolderRefusal(folder, FolderRules::posix)) return Error{*refusal};
  if (context.executablePath.empty()) return Error{"无法定位当前安装程序路径"};
  // This has to come before the old setup files are deleted further down, or a user's own
  // unins000.exe in a foreign folder would be lost.
  if (std::optional<std::string> refusal = foreignInstallFolderRefusal(folder, recordedInstallLocation(context.places))) {
    return Error{*refusal};
  }
  const std::string target = joinPath(folder, std::string(kInstalledProgramName));

  // When setup runs from the target itself, no program is replaced and the running desktop is left
  // alone.
  if (!context.appDataDir.empty() && !sameFile(context.executablePath, target)) {
    InstanceLock holder(context.appDataDir);
    // The wait applies only if a holder was ended; after 10 seconds the setup logs it and goes on.
    if (holder.endHolder() && !holder.waitUntilFree(kHolderGoneLimit)) {
      logf("setup: 被结束的实例仍未释放数据目录");
    }
  }
  if (Status st = makeDirs(joinPath(folder, "dist"), 0755); !st.ok()) return Error{"创建安装目录失败：" + st.error()};
  for (std::string_view leftover : kOldSetupFiles) (void)removeFile(joinPath(folder, std::string(leftover)));
  // The last step that can fail the setup; from here on problems are logged and the target is
  // still returned.
  if (Status st = copyFileAtomic(context.executablePath, target, 0755); !st.ok()) {
    return Error{"写入主程序失败：" + st.error()};
  }
  writeEmbedded(joinPath(folder, "dist/bootstrap.sh"), embeddedBootstrapScript(), 0700);
  writeEmbedded(joinPath(folder, "icon.ico"), findEmbeddedAsset("img", "favicon.ico").value_or(""), 0644);

  if (Status st = setAutostartForTarget(context.places, target, choice.autostart); !st.ok()) {
    logf("setup: 开机自启设置失败（{}）", st.error());
  }
  createSetupShortcuts(context.places, folder, target, choice.desktopShortcut);
  if (Status st = writeUninstallEntry(context.places, folder, target); !st.ok()) {
    logf("setup: 写入卸载登记失败（{}）", st.error());
  }
  return target;
}

// Runs the setup without a window. Results and exceptions go to the log or the panic record, and
// the exit code is 0 in each case, so a caller cannot tell success from it.
int handleSilentSetup(const SetupContext& context) {
  try {
    SetupChoice choice;
    // Carries the present autostart setting over, so a silent install neither turns it on nor off.
    choice.autostart = ReadAutostart(AutostartPlace{context.places.autostartEntry, ""}).enabled;
    const Result<std::string> installed = performNativeSetup(context, choice);
    if (installed.ok()) {
      logf("silent-setup: 已安装到 {}", installed.value());
    } else {
      logf("silent-setup: 安装未完成（{}）", installed.error());
    }
  } catch (const std::exception& e) {
    writePanic("silent-setup", e.what(), "");
  } catch (...) {
    writePanic("silent-setup", "unknown failure", "");
  }
  return 0;
}

}  // namespace velkin
