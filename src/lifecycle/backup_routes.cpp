/*
 * Lists, creates and restores backup archives and opens their folder, all behind one route.
 * handleBackup makes the folder, answers GET with a listing, and otherwise decodes the body and
 * picks a handler by its action. Create builds an archive under a temporary name while holding the
 * lifecycle's create lock, then renames it. Restore puts two tar listings through the checks of
 * backup_rules and extracts after all of them have passed, so the checks must stay ahead of the
 * extraction.
 */
#include "lifecycle/backup_routes.h"

#include "common/clock.h"
#include "common/config_store.h"
#include "common/error_text.h"
#include "common/files.h"
#include "common/log.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "lifecycle/backup_rules.h"
#include "lifecycle/lifecycle.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/route_registry.h"
#include "platform/bash_runner.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kBackupBodyCap = 32768;
// Applies to each runBash call, not to a whole request: the two tar attempts of one create script
// share 30 seconds, while a restore makes up to three runs with 30 seconds each.
constexpr auto kTarLimit = 30s;

struct BackupBody {
  std::string action;
  std::string name;
};
void bindFields(RecordFields& f, BackupBody& b) { f.add("action", b.action).add("name", b.name); }

struct Snapshot {
  std::string name;
  std::int64_t size = 0;
  std::int64_t mtime = 0;
};

// size_kb rounds up, so 1 byte shows as 1 and 1025 bytes as 2, while an empty file stays 0.
Json snapshotJson(const Snapshot& s) {
  return Json{{"name", s.name},
              {"size_bytes", s.size},
              {"size_kb", (s.size + 1023) / 1024},
              {"created_at", dashedLocalTime(std::chrono::system_clock::from_time_t(static_cast<std::time_t>(s.mtime)))},
              {"mtime", s.mtime}};
}

std::string backupDir(Desktop& desk) { return joinPath(desk.appDataDir(), "backups"); }

// A snapshot is a regular file of the folder itself: a link placed there names no snapshot.
std::optional<Snapshot> snapshotAt(const std::string& folder, const std::string& name) {
  // lstat reports a link itself instead of its target, which is what lets the S_ISREG test drop
  // links; a missing file gives the same empty result.
  struct stat st {};
  if (::lstat(joinPath(folder, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return Snapshot{name, static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtime)};
}

// The snapshots of the folder, newest first; an unreadable folder lists none.
Json listSnapshots(const std::string& folder) {
  std::vector<Snapshot> found;
  if (DIR* dir = ::opendir(folder.c_str())) {
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      // The name is copied because the next readdir may overwrite the entry. An archive still
      // being written ends in .tar.gz.tmp, so the suffix test keeps it out of the list.
      if (std::string_view(entry->d_name).ends_with(kBackupSuffix)) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
      if (std::optional<Snapshot> s = snapshotAt(folder, name)) found.push_back(std::move(*s));
    }
  } else {
    logf("v07 backup: 读取备份目录失败（{}），按空备份列表处理", std::strerror(errno));
  }
  std::sort(found.begin(), found.end(), [](const Snapshot& a, const Snapshot& b) { return a.mtime > b.mtime; });
  Json list = Json::array();
  for (const Snapshot& s : found) list.push_back(snapshotJson(s));
  return list;
}

void writeRefusal(ReplyWriter& w, const std::string& reason) {
  writePartnerV07JSON(w, 200, Json{{"ok", false}, {"reason", reason}});
}

BashResult runTar(Desktop& desk, const std::string& script) {
  return runBash(desk.wsl(), desk.config().current().distro, script, kTarLimit);
}

void handleList(Desktop& desk, ReplyWriter& w) {
  const std::string folder = backupDir(desk);
  Json list = listSnapshots(folder);
  writePartnerV07JSON(w, 200, Json{{"ok", true}, {"backup_dir", folder}, {"backups", list}, {"items", list}});
}

// A name that no archive (nor one being written) has yet.
std::string freshArchiveName(const std::string& folder) {
  const std::string stamp = compactLocalTime(std::chrono::system_clock::now());
  std::string name = backupFileName(stamp);
  while (fileExists(joinPath(folder, name)) || fileExists(joinPath(folder, name + ".tmp"))) {
    // The stamp repeats within one second, so a taken name gets the current milliseconds as a
    // suffix, read anew on each pass until a free name turns up.
    name = backupFileName(stamp, std::to_string(unixMillis()));
  }
  return name;
}

void handleCreate(Desktop& desk, ReplyWriter& w) {
  const std::string folder = backupDir(desk);
  const Config cfg = desk.config().current();
  // The lock is taken before the name is chosen and held past the rename; otherwise two requests
  // in the same second could both find a name free and write to one file.
  std::unique_lock lock = desk.lifecycle().lockBackupCreate();
  const std::string name = freshArchiveName(folder);
  const std::string path = joinPath(folder, name);
  const std::string partial = path + ".tmp";
  const std::string wslPartial = winPathToWSL(partial);
  if (wslPartial.empty()) return writeRefusal(w, "备份路径转换失败");

  // The archive is written under a temporary name and renamed whole, so a failed or cut tar
  // run never leaves an archive that a listing would show.
  const BashResult run = runTar(desk, createBackupScript(wslPartial, cfg.profile, cfg.dayRoot));
  // The script itself maps tar status 1 to exit 0, so a file that changes while it is read does
  // not lead here. After a real failure the partial file is removed.
  if (!run.ok()) {
    (void)removeFile(partial);
    return writeRefusal(w, "打包备份失败：" + shortErr(run.error));
  }
  // Source and target lie in the same folder, so the rename copies no data and the finished
  // archive appears under its final name in one step.
  if (!fileExists(partial) || std::rename(partial.c_str(), path.c_str()) != 0) {
    (void)removeFile(partial);
    return writeRefusal(w, "未生成备份文件");
  }
  lock.unlock();
  const std::optional<Snapshot> made = snapshotAt(folder, name);
  if (!made) return writeRefusal(w, "未生成备份文件");
  Json list = listSnapshots(folder);
  writePartnerV07JSON(w, 200,
                      Json{{"ok", true},
                           {"created", name},
                           {"name", name},
                           {"path", path},
                           {"size_bytes", made->size},
                           {"size_kb", (made->size + 1023) / 1024},
                           {"day_root_included", run.out.find(kDayRootIncludedLine) != std::string::npos},
                           {"backup_dir", folder},
                           {"backups", list},
                           {"items", list}});
}

// The bytes this user may still write on the file system that holds the path (or, while it does
// not exist yet, its nearest existing parent folder); nothing when that cannot be read.
std::optional<std::uint64_t> freeBytesAt(const std::string& path) {
  std::string at = path;
  struct statvfs fs {};
  // Climbs one folder at a time while the path is missing: if /home/u/day does not exist, /home/u
  // is asked next. Any other error ends the search, as does a path that is its own parent, without
  // which the loop could run forever.
  while (::statvfs(at.c_str(), &fs) != 0) {
    const std::string parent = dirName(at);
    if ((errno != ENOENT && errno != ENOTDIR) || parent == at) return std::nullopt;
    at = parent;
  }
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

// Whether what the archive holds fits: within the restore ceiling and the free space of every
// file system the profile and the day root lie on.
std::optional<std::string> sizeRefusal(Desktop& desk, std::string_view verboseListing, const Config& cfg) {
  const std::optional<std::uint64_t> total = listedMemberBytes(verboseListing);
  if (!total) return "备份包预检失败（无法读取成员大小）";
  std::uint64_t freeBytes = UINT64_MAX;
  for (const std::string& root : {cfg.profile, cfg.dayRoot}) {
    if (root.empty()) continue;
    // The smaller room decides for the whole archive: with 10 GB free at one root and 2 GB at the
    // other, the limit is 2 GB. A root whose space cannot be read leaves the limit as it was.
    if (std::optional<std::uint64_t> room = freeBytesAt(root)) freeBytes = std::min(freeBytes, *room);
  }
  return restoreSizeRefusal(*total, desk.lifecycle().restoreCeiling(), freeBytes);
}

void handleRestore(Desktop& desk, ReplyWriter& w, std::string_view requested) {
  const std::optional<std::string> name = restorableBackupName(requested);
  if (!name) return writeRefusal(w, "请选择有效的 .tar.gz 备份包");
  const std::string folder = backupDir(desk);
  if (!snapshotAt(folder, *name)) return writeRefusal(w, "找不到指定的备份文件");
  const std::string archive = winPathToWSL(joinPath(folder, *name));
  if (archive.empty()) return writeRefusal(w, "备份路径转换失败");

  const BashResult verbose = runTar(desk, verboseListingCommand(archive));
  if (!verbose.ok()) return writeRefusal(w, "备份包预检失败（无法读取成员清单）：" + shortErr(verbose.error));
  if (std::optional<ListingRefusal> refused = verboseListingRefusal(verbose.out)) {
    logf("v07 backup: 备份包 {} 预检未通过（{}），拒绝恢复", *name, Json(refused->logged).dump());
    return writeRefusal(w, refused->reason);
  }
  // A second listing is needed because the plain one gives a name alone on its line, while the
  // verbose one mixes it with mode, owner, size and time.
  const BashResult names = runTar(desk, nameListingCommand(archive));
  if (!names.ok()) return writeRefusal(w, "备份包预检失败（无法读取成员列表）：" + shortErr(names.error));
  // One copy of the configuration serves both the root check and the size check, so both judge the
  // same profile and day root.
  const Config cfg = desk.config().current();
  if (std::optional<ListingRefusal> refused = memberListingRefusal(names.out, cfg.profile, cfg.dayRoot)) {
    logf("v07 backup: 备份包 {} 预检未通过（{}），拒绝恢复", *name, refused->logged);
    return writeRefusal(w, refused->reason);
  }
  if (std::optional<std::string> refused = sizeRefusal(desk, verbose.out, cfg)) {
    logf("v07 backup: 备份包 {} 预检未通过（{}），拒绝恢复", *name, *refused);
    return writeRefusal(w, *refused);
  }
  const BashResult extracted = runTar(desk, extractCommand(archive));
  if (!extracted.ok()) return writeRefusal(w, "恢复存档失败：" + shortErr(extracted.error));
  writePartnerV07JSON(w, 200,
                      Json{{"ok", true}, {"name", *name}, {"message", "已成功从备份包恢复人设、记忆与生活存档"}});
}

void handleBackup(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET", "POST"}, Json{{"ok", false}})) return;
  const std::string folder = backupDir(desk);
  (void)makeDirs(folder, 0700);
  if (r.method == "GET") return handleList(desk, w);

  BackupBody body;
  RecordFields fields;
  bindFields(fields, body);
  if (!decodeJSONObjectBody(w, r, kBackupBodyCap, false, fields)) {
    return writePartnerV07JSON(w, 400, Json{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}});
  }
  // " Create " counts as "create"; an empty action matches no branch and ends in the refusal.
  const std::string action = toLowerUnicode(trimSpace(body.action));
  if (action == "create") return handleCreate(desk, w);
  if (action == "restore") return handleRestore(desk, w, body.name);
  if (action == "open_dir") {
    desk.openFolder(folder);
    return writePartnerV07JSON(w, 200, Json{{"ok", true}, {"backup_dir", folder}});
  }
  writeRefusal(w, "不支持的备份操作：" + action);
}

}  // namespace

void registerBackupRoutes(PartnerRouteBindings& bindings) { bindings.bind("/api/v07/backup", handleBackup); }

}  // namespace velkin
