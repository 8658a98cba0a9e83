// /api/v07/backup over HTTP with the real tar on temporary folders: a profile and a day root of
// the test's own, the backups folder in the test desktop's app-data folder. Crafted archives
// (made with Python's tarfile) aim every member inside the test's folder.
#include "common/clock.h"
#include "common/files.h"
#include "platform/process.h"
#include "support/desktop_fixture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <mutex>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// Writes a gzip tar archive from a list of members: {name, kind (file, dir, symlink, hardlink,
// chardev, fifo), mode, data (or zeros: that many zero bytes), target}.
constexpr const char* kCraftArchive = R"(
import io, json, sys, tarfile
spec = json.load(sys.stdin)
kinds = {"dir": tarfile.DIRTYPE, "symlink": tarfile.SYMTYPE, "hardlink": tarfile.LNKTYPE,
         "chardev": tarfile.CHRTYPE, "fifo": tarfile.FIFOTYPE}
with tarfile.open(spec["out"], "w:gz") as t:
    for m in spec["members"]:
        info = tarfile.TarInfo(m["name"])
        info.mode = m.get("mode", 0o644)
        kind = m.get("kind", "file")
        if kind == "file":
            data = bytes(m["zeros"]) if "zeros" in m else m.get("data", "").encode()
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))
            continue
        info.type = kinds[kind]
        info.linkname = m.get("target", "")
        if kind == "chardev":
            info.devmajor, info.devminor = 1, 3
        t.addfile(info)
)";

// A profile and a day root with files a backup keeps and files it leaves out.
class BackupBackend {
 public:
  // Five of these files (.env, config.yaml, client_secret.json, the __pycache__ file and
  // gateway.lock) must stay out of a snapshot; the other three must go in. put() asserts inside a
  // void function, so a failed write ends that one call while the constructor goes on.
  BackupBackend() {
    put("profile/memory.json", R"({"mood":"calm"})");
    put("profile/notes/today.md", "今天去了海边");
    put("profile/.env", "API_KEY=original");
    put("profile/config.yaml", "model: a");
    put("profile/client_secret.json", "{}");
    put("profile/__pycache__/x.pyc", "pyc");
    put("profile/gateway.lock", "1");
    put("day/world/town.json", R"({"day":3})");
  }
  std::string path(const std::string& relative) const { return joinPath(dir_.path(), relative); }
  // The member name tar gives a path of this folder.
  std::string member(const std::string& relative) const { return path(relative).substr(1); }
  // Parent folders are made first, so a test can name a nested path directly. Writing an existing
  // path replaces its content, which the restore test uses to change files after a snapshot.
  void put(const std::string& relative, const std::string& bytes) const {
    ASSERT_TRUE(makeDirs(dirName(path(relative))).ok());
    ASSERT_TRUE(writeFileAtomic(path(relative), bytes, 0644).ok());
  }
  std::string read(const std::string& relative) const { return readFile(path(relative)).bytes; }
  // The callback keeps the raw pointer, so a vector passed as opened must outlive the server built
  // from these options. With a null pointer openFolder is left at its default.
  DesktopOptions options(std::vector<std::string>* opened = nullptr) const {
    DesktopOptions o;
    o.cfg.distro = "";
    o.cfg.profile = path("profile");
    o.cfg.dayRoot = path("day");
    o.localWsl = true;
    if (opened != nullptr) o.openFolder = [opened](const std::string& dir) { opened->push_back(dir); };
    return o;
  }

 private:
  TempDir dir_;
};

// The folder the route reports as backup_dir; tests that plant files here before any request make
// it themselves first.
std::string backupsOf(DesktopServer& s) { return joinPath(s.appDir(), "backups"); }

// A refused or failed action still answers 200; the outcome is in the reply's ok and reason
// fields, so callers check those. EXPECT is used because the ASSERT macros cannot return from a
// function with a result. The 40 s reply limit leaves time for the real tar to run.
Json postAction(DesktopServer& s, const Json& body) {
  s.setReplyTimeout(40s);
  auto [status, reply] = s.requestJSON("POST", "/api/v07/backup", body.dump());
  EXPECT_EQ(status, 200) << body.dump() << " " << reply.dump();
  return reply;
}

// Asks tar itself for the names, so an unreadable archive fails here as well. A final newline adds
// no empty name: for "a\nb\n" the loop takes "a" at 0, "b" at 2, then start is 4, the size, and it
// stops. Without that newline find gives npos, substr takes the rest and the loop breaks.
std::vector<std::string> membersOf(const std::string& archive) {
  const ProcessResult r = runProcess({.argv = {"tar", "-tzf", archive}, .input = "", .mergeStderr = false}, 30s);
  EXPECT_TRUE(r.ok()) << r.err;
  std::vector<std::string> names;
  for (std::size_t start = 0; start < r.out.size();) {
    const std::size_t end = r.out.find('\n', start);
    names.push_back(r.out.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return names;
}

// A substring search over whole member paths, so a name is found at any folder depth and ".env"
// needs no full path. It follows that a text searched for as absent must not occur in the
// temporary folder's own path.
bool anyMemberContains(const std::vector<std::string>& members, const std::string& text) {
  return std::any_of(members.begin(), members.end(), [&](const std::string& m) { return m.find(text) != std::string::npos; });
}

// The Python program goes in as an argument, which leaves standard input free for the JSON spec.
// Members are written in the order given. A failure here returns from this helper only, not from
// the calling test.
void craftArchive(const std::string& out, const Json& members) {
  const ProcessResult r = runProcess({.argv = {"python3", "-c", kCraftArchive},
                                      .input = Json{{"out", out}, {"members", members}}.dump(),
                                      .mergeStderr = false},
                                     30s);
  ASSERT_TRUE(r.ok()) << r.err;
}

TEST(BackupRoutes, CreateListAndRestoreKeepSecretsOut) {
  BackupBackend backend;
  DesktopServer s(backend.options());
  auto [status, empty] = s.requestJSON("GET", "/api/v07/backup");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(empty, (Json{{"ok", true}, {"backup_dir", backupsOf(s)}, {"backups", Json::array()}, {"items", Json::array()}}));
  struct stat st {};
  // Only a GET has been sent so far: listing an empty store must already leave the folder in
  // place, open to its owner alone.
  ASSERT_EQ(::stat(backupsOf(s).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The spaces and the capital letter are deliberate: the route trims and lowercases the action
  // before matching it.
  const Json made = postAction(s, {{"action", " Create "}});
  ASSERT_EQ(made["ok"], true) << made.dump();
  const std::string name = made["created"];
  EXPECT_TRUE(name.starts_with("velkin-backup-") && name.ends_with(".tar.gz")) << name;
  EXPECT_EQ(made["name"], name);
  EXPECT_EQ(made["path"], joinPath(backupsOf(s), name));
  EXPECT_EQ(made["day_root_included"], true);
  // Sizes in KB are rounded up: 1 byte gives 1, 1024 bytes give 1 and 1025 give 2.
  EXPECT_EQ(made["size_kb"], (made["size_bytes"].get<std::int64_t>() + 1023) / 1024);
  ASSERT_EQ(made["backups"].size(), 1u);
  EXPECT_EQ(made["items"], made["backups"]);
  const Json entry = made["backups"][0];
  // The listing's times come from the file's modification time in whole seconds, so both fields
  // are compared with a fresh stat of the archive rather than with the time of the request.
  ASSERT_EQ(::stat(joinPath(backupsOf(s), name).c_str(), &st), 0);
  EXPECT_EQ(entry["mtime"], static_cast<std::int64_t>(st.st_mtime));
  EXPECT_EQ(entry["created_at"], dashedLocalTime(std::chrono::system_clock::from_time_t(st.st_mtime)));

  const std::vector<std::string> members = membersOf(joinPath(backupsOf(s), name));
  EXPECT_TRUE(anyMemberContains(members, backend.member("profile/memory.json")));
  EXPECT_TRUE(anyMemberContains(members, backend.member("day/world/town.json")));
  for (const char* left : {".env", "config.yaml", "client_secret", "__pycache__", "gateway.lock"}) {
    EXPECT_FALSE(anyMemberContains(members, left)) << left;
  }

  // Files in the folder that are no snapshots are neither listed nor restorable.
  ASSERT_TRUE(writeFileAtomic(joinPath(backupsOf(s), "trip.velkin-suitcase.zip"), "zip").ok());
  // The extension test is case-sensitive, so this name is no snapshot even though it ends in the
  // same letters.
  ASSERT_TRUE(writeFileAtomic(joinPath(backupsOf(s), "OLD.TAR.GZ"), "x").ok());
  EXPECT_EQ(s.requestJSON("GET", "/api/v07/backup").second["backups"].size(), 1u);

  // Three changes after the snapshot: one kept file is altered, one is deleted, and the left-out
  // .env gets a new value. The restore must undo the first two and leave .env as it now is, since
  // the archive holds no copy of it.
  backend.put("profile/memory.json", R"({"mood":"changed"})");
  backend.put("profile/.env", "API_KEY=rotated");
  ASSERT_TRUE(removeFile(backend.path("profile/notes/today.md")).ok());
  // The folder part of the name is dropped, so this reaches the snapshot in the backups folder and
  // the reply carries the bare name.
  const Json restored = postAction(s, {{"action", "restore"}, {"name", "any/folder/" + name}});
  EXPECT_EQ(restored, (Json{{"ok", true}, {"name", name}, {"message", "已成功从备份包恢复人设、记忆与生活存档"}}));
  EXPECT_EQ(backend.read("profile/memory.json"), R"({"mood":"calm"})");
  EXPECT_EQ(backend.read("profile/notes/today.md"), "今天去了海边");
  EXPECT_EQ(backend.read("profile/.env"), "API_KEY=rotated");
}

TEST(BackupRoutes, AMissingDayRootGivesAProfileOnlySnapshot) {
  BackupBackend backend;
  DesktopOptions options = backend.options();
  // A configured day root that does not exist is no error: the create succeeds and reports
  // day_root_included as false.
  options.cfg.dayRoot = backend.path("no-such-day");
  DesktopServer s(options);
  const Json made = postAction(s, {{"action", "create"}});
  ASSERT_EQ(made["ok"], true) << made.dump();
  EXPECT_EQ(made["day_root_included"], false);
  const std::vector<std::string> members = membersOf(made["path"]);
  EXPECT_TRUE(anyMemberContains(members, backend.member("profile/memory.json")));
  EXPECT_FALSE(anyMemberContains(members, "no-such-day"));
}

TEST(BackupRoutes, AFailedCreateLeavesNoArchive) {
  BackupBackend backend;
  DesktopOptions options = backend.options();
  // Unlike a missing day root, a missing profile makes the whole create fail.
  options.cfg.profile = backend.path("no-such-profile");
  DesktopServer s(options);
  const Json made = postAction(s, {{"action", "create"}});
  EXPECT_EQ(made["ok"], false);
  EXPECT_TRUE(made["reason"].get<std::string>().starts_with("打包备份失败：")) << made.dump();
  EXPECT_EQ(s.requestJSON("GET", "/api/v07/backup").second["backups"], Json::array());
  // The folder is read directly, because the route lists only what counts as a snapshot and would
  // not show a file of another name.
  std::vector<std::string> left;
  if (DIR* dir = opendir(backupsOf(s).c_str())) {
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] != '.') left.emplace_back(e->d_name);
    }
    closedir(dir);
  }
  EXPECT_EQ(left, std::vector<std::string>{});  // not even the partial archive
}

TEST(BackupRoutes, TwoCreatesAtOnceGiveTwoArchives) {
  BackupBackend backend;
  DesktopServer s(backend.options());
  // The async policy puts each create on a thread of its own; with the default policy both could
  // be deferred and run one after the other inside get().
  auto first = std::async(std::launch::async, [&] { return postAction(s, {{"action", "create"}}); });
  auto second = std::async(std::launch::async, [&] { return postAction(s, {{"action", "create"}}); });
  const Json a = first.get();
  const Json b = second.get();
  ASSERT_EQ(a["ok"], true) << a.dump();
  ASSERT_EQ(b["ok"], true) << b.dump();
  EXPECT_NE(a["created"], b["created"]);
  const Json list = s.requestJSON("GET", "/api/v07/backup").second["backups"];
  ASSERT_EQ(list.size(), 2u);
  // Two names are not enough: each archive must also open in tar and hold members, which shows
  // that neither create disturbed the other's file.
  for (const Json& entry : list) EXPECT_FALSE(membersOf(joinPath(backupsOf(s), entry["name"])).empty());
}

// Each crafted archive holds a harmless file first and then the member under test: the restore
// is refused and not even the harmless file is written.
TEST(BackupRoutes, CraftedArchivesAreRefusedBeforeAnythingIsExtracted) {
  BackupBackend backend;
  DesktopServer s(backend.options());
  // A name the restore would accept by itself, so a refusal can only come from the second member,
  // and finding this file on disk would mean extraction began before the check was complete.
  const std::string planted = backend.member("profile/planted.txt");
  ASSERT_TRUE(makeDirs(backupsOf(s)).ok());
  // The member is one entry for the Python script above; the reason must match the reply in full,
  // including the member name where the message quotes it.
  struct Case {
    const char* label;
    Json member;
    std::string reason;
  };
  // The mode 04755 travels through JSON as the decimal 2541, which Python reads back as the same
  // bits, set-user-ID included. The "climb" name starts inside the profile and leaves it through
  // "..", so its beginning alone proves nothing. "absolute" and "outside" aim at the same place
  // with and without the leading slash and get different reasons. "sibling" starts with the
  // letters of the profile's path, so the check has to compare whole path parts: "profile-evil" is
  // not below "profile".
  const std::vector<Case> cases = {
      {"symlink", {{"name", backend.member("profile/link")}, {"kind", "symlink"}, {"target", "/etc"}},
       "备份包预检未通过：包含符号链接成员，已拒绝恢复"},
      {"hard link", {{"name", backend.member("profile/hard")}, {"kind", "hardlink"}, {"target", planted}},
       "备份包预检未通过：包含硬链接成员，已拒绝恢复"},
      {"device", {{"name", backend.member("profile/null")}, {"kind", "chardev"}},
       "备份包预检未通过：包含特殊文件成员，已拒绝恢复"},
      {"fifo", {{"name", backend.member("profile/pipe")}, {"kind", "fifo"}}, "备份包预检未通过：包含特殊文件成员，已拒绝恢复"},
      {"set-id", {{"name", backend.member("profile/suid")}, {"mode", 04755}, {"data", "x"}},
       "备份包预检未通过：包含特殊文件成员，已拒绝恢复"},
      {"climb", {{"name", backend.member("profile") + "/../outside/x"}, {"data", "x"}},
       "备份包预检未通过：包含目录穿越成员 " + backend.member("profile") + "/../outside/x，已拒绝恢复"},
      {"absolute", {{"name", backend.path("outside/x")}, {"data", "x"}},
       "备份包预检未通过：包含绝对路径成员 " + backend.path("outside/x") + "，已拒绝恢复"},
      {"drive", {{"name", "C:/x"}, {"data", "x"}}, "备份包预检未通过：包含 Windows 盘符路径成员 C:/x，已拒绝恢复"},
      {"outside", {{"name", backend.member("outside/x")}, {"data", "x"}},
       "备份包预检未通过：包含档案目录以外的成员 " + backend.member("outside/x") + "，已拒绝恢复"},
      {"sibling", {{"name", backend.member("profile-evil/x")}, {"data", "x"}},
       "备份包预检未通过：包含档案目录以外的成员 " + backend.member("profile-evil/x") + "，已拒绝恢复"},
  };
  for (const Case& c : cases) {
    // The address difference gives the case's index, crafted-0.tar.gz to crafted-9.tar.gz. It
    // works only while c is a reference into the vector; a copy would have an unrelated address.
    const std::string name = std::string("crafted-") + std::to_string(&c - cases.data()) + ".tar.gz";
    craftArchive(joinPath(backupsOf(s), name), Json::array({{{"name", planted}, {"data", "planted"}}, c.member}));
    const Json reply = postAction(s, {{"action", "restore"}, {"name", name}});
    EXPECT_EQ(reply, (Json{{"ok", false}, {"reason", c.reason}})) << c.label;
    EXPECT_FALSE(fileExists(backend.path("profile/planted.txt"))) << c.label;
  }
  for (const char* left : {"outside", "profile-evil", "profile/link", "profile/null", "profile/suid"}) {
    EXPECT_FALSE(fileExists(backend.path(left))) << left;
  }
}

// Only a regular file of the backups folder is a snapshot: a link placed there (to a good
// archive, even) is neither listed nor restored.
TEST(BackupRoutes, ALinkInTheBackupsFolderIsNoSnapshot) {
  BackupBackend backend;
  DesktopServer s(backend.options());
  ASSERT_TRUE(makeDirs(backupsOf(s)).ok());
  const std::string planted = backend.member("profile/planted.txt");
  // The archive itself is good and lies outside the backups folder, so the refusal below can only
  // be about the link.
  const std::string elsewhere = backend.path("elsewhere.tar.gz");
  craftArchive(elsewhere, Json::array({{{"name", planted}, {"data", "planted"}}}));
  // The name has the form of a real snapshot and passes the name check, which is why the expected
  // reason is "not found" and not the one for an invalid name.
  const std::string link = "velkin-backup-20260101-000000.tar.gz";
  ASSERT_EQ(::symlink(elsewhere.c_str(), joinPath(backupsOf(s), link).c_str()), 0);

  EXPECT_EQ(s.requestJSON("GET", "/api/v07/backup").second["backups"], Json::array());
  EXPECT_EQ(postAction(s, {{"action", "restore"}, {"name", link}}),
            (Json{{"ok", false}, {"reason", "找不到指定的备份文件"}}));
  EXPECT_FALSE(fileExists(backend.path("profile/planted.txt")));
}

// A small archive can hold members that expand far past its size: a restore whose members add
// up past the ceiling (lowered here) is refused before anything is written; one within it goes.
TEST(BackupRoutes, ARestorePastTheCeilingIsRefusedBeforeAnythingIsExtracted) {
  BackupBackend backend;
  DesktopOptions options = backend.options();
  // 4194304 bytes, small enough for the test to build archives on either side of it.
  options.restoreCeiling = 4 * 1024 * 1024;
  DesktopServer s(options);
  ASSERT_TRUE(makeDirs(backupsOf(s)).ok());
  const std::string planted = backend.member("profile/planted.txt");  // 7 bytes
  struct Case {
    const char* name;
    std::int64_t zeros;
    Json reply;
  };
  // Both cases sit right at the ceiling, counting the 7 bytes of planted.txt. The first adds up to
  // 4194298 + 7 = 4194305, one byte too many, and the message rounds that up to 5 MB. The second
  // gives 4194297 + 7 = 4194304, exactly the ceiling, which is still allowed.
  const Case cases[] = {
      {"bomb.tar.gz", 4 * 1024 * 1024 - 6, {{"ok", false}, {"reason", "备份包预检未通过：解压后共 5 MB，超过恢复上限 4 MB，已拒绝恢复"}}},
      {"fits.tar.gz", 4 * 1024 * 1024 - 7,
       {{"ok", true}, {"name", "fits.tar.gz"}, {"message", "已成功从备份包恢复人设、记忆与生活存档"}}},
  };
  // The order matters: the refused archive goes first, while planted.txt does not exist yet. After
  // the accepted one the file is there and its absence could no longer be checked.
  for (const Case& c : cases) {
    craftArchive(joinPath(backupsOf(s), c.name),
                 Json::array({{{"name", planted}, {"data", "planted"}}, {{"name", backend.member("profile/big")}, {"zeros", c.zeros}}}));
    EXPECT_EQ(postAction(s, {{"action", "restore"}, {"name", c.name}}), c.reply) << c.name;
    EXPECT_EQ(fileExists(backend.path("profile/planted.txt")), c.reply["ok"].get<bool>()) << c.name;
  }
  EXPECT_EQ(std::filesystem::file_size(backend.path("profile/big")), 4u * 1024 * 1024 - 7);
}

TEST(BackupRoutes, NamesActionsBodiesAndMethods) {
  BackupBackend backend;
  std::vector<std::string> opened;
  DesktopServer s(backend.options(&opened));
  ASSERT_TRUE(makeDirs(backupsOf(s)).ok());
  // The file really exists, so the restore of this name below is refused for its upper-case
  // extension and not because nothing is found.
  ASSERT_TRUE(writeFileAtomic(joinPath(backupsOf(s), "b.TAR.GZ"), "x").ok());
  struct Case {
    Json body;
    const char* reason;
  };
  // The name "x..tar.gz" has the right ending and is refused for its two dots. "sub/none.tar.gz"
  // passes the name check once its folder is dropped, and only then is the file found missing. "
  // Export " shows that the message quotes the action after trimming and lowercasing.
  const Case cases[] = {
      {{{"action", "restore"}, {"name", "b.TAR.GZ"}}, "请选择有效的 .tar.gz 备份包"},
      {{{"action", "restore"}, {"name", ".."}}, "请选择有效的 .tar.gz 备份包"},
      {{{"action", "restore"}, {"name", "x..tar.gz"}}, "请选择有效的 .tar.gz 备份包"},
      {{{"action", "restore"}}, "请选择有效的 .tar.gz 备份包"},
      {{{"action", "restore"}, {"name", "sub/none.tar.gz"}}, "找不到指定的备份文件"},
      {{{"action", " Export "}}, "不支持的备份操作：export"},
      {{{"action", ""}}, "不支持的备份操作："},
  };
  for (const Case& c : cases) EXPECT_EQ(postAction(s, c.body), (Json{{"ok", false}, {"reason", c.reason}})) << c.body.dump();

  EXPECT_EQ(postAction(s, {{"action", "open_dir"}}), (Json{{"ok", true}, {"backup_dir", backupsOf(s)}}));
  // Exactly one call, with the same path the reply gives.
  EXPECT_EQ(opened, (std::vector<std::string>{backupsOf(s)}));

  const Json badJSON{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}};
  // The last body is valid JSON with a good action, so only its length, a little over 33000 bytes,
  // is left as a ground for refusal. It must get the same answer as broken JSON, and no snapshot
  // is made.
  for (const std::string& body : {std::string(), std::string("[]"), std::string("{"),
                                  R"({"action":"create","pad":")" + std::string(33000, 'x') + "\"}"}) {
    auto [status, reply] = s.requestJSON("POST", "/api/v07/backup", body);
    EXPECT_EQ(status, 400) << body.substr(0, 40);
    EXPECT_EQ(reply, badJSON) << body.substr(0, 40);
  }
  // The body here is only the ok field, without the error and reason that a bad JSON body gets.
  for (const char* method : {"PUT", "DELETE"}) {
    const RawResponse r = s.request(method, "/api/v07/backup");
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(Json::parse(r.body), (Json{{"ok", false}}));
  }
}

}  // namespace
}  // namespace velkin
