// The self-updater over HTTP: checks against manifests the test publishes on the stand-in
// release server (or in files), downloads from it, and an install that runs the apply script
// with a recording installer and a fake program to restart.
#include "common/files.h"
#include "common/text.h"
#include "common/tokens.h"
#include "platform/instance_lock.h"
#include "lifecycle/updater.h"
#include "support/desktop_fixture.h"
#include "support/desktop_process.h"
#include "support/sim_fixture.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <optional>
#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// A release the test publishes: an installer and its manifest below /updates/ of the server.
class UpdateRelease {
 public:
  std::string address(const std::string& relative) const {
    return "http://127.0.0.1:" + std::to_string(sim_.port()) + "/updates/" + relative;
  }
  // Publishes the installer and a manifest naming it; the manifest's address.
  // The manifest declares the installer's own size unless a test gives another (0: none).
  std::string publish(const std::string& version, const std::string& installer, const std::string& sha = "",
                      const std::string& query = "", std::optional<std::int64_t> size = std::nullopt) {
    put("velkin-setup", installer);
    const Json manifest{{"version", version},
                        {"url", address("velkin-setup") + query},
                        {"sha256", sha.empty() ? " " + hexEncode(sha256(installer)) + " " : sha},
                        {"notes", "修复了若干问题"},
                        {"mandatory", false},
                        {"size", size.value_or(static_cast<std::int64_t>(installer.size()))}};
    put("latest.json", manifest.dump());
    return address("latest.json");
  }
  void put(const std::string& name, const std::string& bytes) {
    const std::string path = sim_.servedFile("updates/" + name);
    EXPECT_TRUE(makeDirs(dirName(path)).ok());
    EXPECT_TRUE(writeFileAtomic(path, bytes, 0700).ok());
  }
  std::size_t fetchesOf(const std::string& name) const { return sim_.journal("/updates/" + name).size(); }

 private:
  ReleaseSim sim_;
};

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// The same address with user information that names the loopback in front of another host
// (127.0.0.2 is loopback too, so nothing leaves the machine even when it is fetched).
std::string behindUserInfo(const std::string& address) {
  const std::string plain = "http://127.0.0.1:";
  return "http://127.0.0.1:1@127.0.0.2:" + address.substr(plain.size());
}

// The helpers serve a desktop in this process (DesktopServer) and a desktop process (PageSession).
template <class Server>
Json stateOf(Server& s) {
  return parseJson(s.request("GET", "/api/update/state").body).valueOr(Json::object());
}

// Polls until the phase is none of the running ones.
template <class Server>
Json settledState(Server& s) {
  Json state;
  waitFor(
      [&] {
        state = stateOf(s);
        return state["phase"] != "checking" && state["phase"] != "downloading";
      },
      20s, 20ms);
  return state;
}

template <class Server>
Json post(Server& s, const std::string& path) {
  const RawResponse r = s.request("POST", path);
  EXPECT_EQ(r.status, 200) << path;
  return parseJson(r.body).valueOr(Json::object());
}

template <class Server>
Json checked(Server& s) {
  EXPECT_EQ(post(s, "/api/update/check"), (Json{{"ok", true}, {"started", true}}));
  return settledState(s);
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    closedir(dir);
  }
  return names;
}

unsigned modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(UpdateRoutes, ChecksEndInThePhaseTheManifestGives) {
  UpdateRelease release;
  const std::string available = release.publish("v0.8.1", "setup bytes");
  release.put("beta.json", R"({"version":"0.8.0-beta","url":"x","sha256":"y"})");
  release.put("broken.json", R"({"version":)");
  TempDir files;
  const std::string bomFile = joinPath(files.path(), "latest.json");
  ASSERT_TRUE(writeFileAtomic(bomFile, "\xEF\xBB\xBF{\"version\":\"0.10.0\",\"notes\":\"BOM\"}").ok());

  struct Case {
    std::string manifest;
    const char* phase;
    const char* detail;
    const char* error;
  };
  const Case cases[] = {
      {"", "unconfigured", "未配置更新源", ""},
      {available, "available", "有新版本 v0.8.1", ""},
      {release.address("beta.json"), "uptodate", "已是最新版本", ""},
      {"file://" + bomFile, "available", "有新版本 0.10.0", ""},
      {"  " + bomFile + "  ", "available", "有新版本 0.10.0", ""},
      {"http://example.com/latest.json", "error", "拒绝明文 HTTP 更新源（远端必须使用 HTTPS）",
       "拒绝明文 HTTP 更新源（远端必须使用 HTTPS）"},
      {behindUserInfo(available), "error", "拒绝明文 HTTP 更新源（远端必须使用 HTTPS）",
       "拒绝明文 HTTP 更新源（远端必须使用 HTTPS）"},
      {release.address("broken.json"), "error", "manifest 不是合法 JSON", "manifest 不是合法 JSON"},
      {release.address("missing.json"), "error", "HTTP 404", "HTTP 404"},
  };
  for (const Case& c : cases) {
    DesktopServer s({.updateManifest = c.manifest});
    EXPECT_EQ(stateOf(s)["phase"], "idle");
    const Json state = checked(s);
    EXPECT_EQ(state["phase"], c.phase) << c.manifest;
    EXPECT_EQ(state["detail"], c.detail) << c.manifest;
    EXPECT_EQ(state["error"], c.error) << c.manifest;
    EXPECT_EQ(state["current"], "0.8.0");
    EXPECT_EQ(state["source"], trimmed(c.manifest));
    EXPECT_EQ(state.size(), 13u);
  }
}

TEST(UpdateRoutes, LatestJsonInTheAppDataFolderIsFoundAndMethodsAreChecked) {
  UpdateRelease release;
  DesktopServer s;
  ASSERT_TRUE(writeFileAtomic(joinPath(s.appDir(), "latest.json"), R"({"version":"0.9","mandatory":true})").ok());
  const Json state = checked(s);
  EXPECT_EQ(state["phase"], "available");
  EXPECT_EQ(state["mandatory"], true);
  EXPECT_EQ(state["source"], joinPath(s.appDir(), "latest.json"));
  for (const char* path : {"/api/update/check", "/api/update/download", "/api/update/install"}) {
    const RawResponse r = s.request("GET", path);
    EXPECT_EQ(r.status, 405) << path;
    EXPECT_EQ(Json::parse(r.body), (Json{{"ok", false}}));
  }
  EXPECT_EQ(s.request("DELETE", "/api/update/state").status, 200);
}

TEST(UpdateRoutes, DownloadsKeepOnlyAMatchingInstaller) {
  UpdateRelease release;
  const std::string installer(700000, 'i');
  struct Case {
    std::string sha;
    const char* error;  // "" for a download that matches
    bool fetched;
    std::optional<std::int64_t> size = std::nullopt;  // the declared size, when not the installer's
  };
  const Case cases[] = {
      {std::string(63, 'a'), "manifest 缺少有效的 64 位 SHA256 校验值", false},
      {std::string(64, 'A'), "校验失败：期望 AAAAAAAAAAAA…，实际 ", true},
      // A matching checksum does not make up for more bytes than were declared.
      {"", "安装包超过 manifest 声明的大小（1000 字节），已停止下载", true, 1000},
      {"", "", true},
  };
  for (const Case& c : cases) {
    const std::string manifest = release.publish("0.8.1", installer, c.sha, "", c.size);
    const std::size_t before = release.fetchesOf("velkin-setup");
    DesktopServer s({.updateManifest = manifest});
    EXPECT_EQ(post(s, "/api/update/download"), (Json{{"ok", false}, {"reason", "没有可用更新，请先检查"}}));
    ASSERT_EQ(checked(s)["phase"], "available");
    const std::string folder = joinPath(s.appDir(), "updates");
    ASSERT_TRUE(makeDirs(folder).ok());
    ASSERT_TRUE(writeFileAtomic(joinPath(folder, "velkin-update-1"), "an older download").ok());

    EXPECT_EQ(post(s, "/api/update/download"), (Json{{"ok", true}, {"started", true}}));
    const Json state = settledState(s);
    EXPECT_EQ(release.fetchesOf("velkin-setup") - before, c.fetched ? 1u : 0u) << c.sha;
    if (*c.error != '\0') {
      EXPECT_EQ(state["phase"], "error");
      EXPECT_EQ(state["detail"], "下载或校验失败");
      EXPECT_TRUE(state["error"].get<std::string>().starts_with(c.error)) << state.dump();
      EXPECT_EQ(state["ready"], false);
      // No file of this download stays (the older one only goes when a download starts).
      for (const std::string& name : filesIn(folder)) EXPECT_EQ(name, "velkin-update-1");
      continue;
    }
    EXPECT_EQ(state["phase"], "ready");
    EXPECT_EQ(state["progress"], 100);
    EXPECT_EQ(state["detail"], "已下载并校验通过");
    EXPECT_EQ(state["ready"], true);
    EXPECT_EQ(state["done_bytes"], installer.size());
    EXPECT_EQ(state["total_bytes"], installer.size());
    const std::vector<std::string> names = filesIn(folder);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("velkin-update-") && names[0] != "velkin-update-1") << names[0];
    EXPECT_EQ(readFile(joinPath(folder, names[0])).bytes, installer);
    EXPECT_EQ(modeOf(joinPath(folder, names[0])), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
  }
}

// Without a content length the bar has nothing to measure: progress stays 0 while bytes arrive.
TEST(UpdateRoutes, ADownloadWithoutALengthCountsBytesOnly) {
  UpdateRelease release;
  const std::string installer(20 * 65536, 'c');
  DesktopServer s({.updateManifest = release.publish("0.8.1", installer, "", "?chunked=1&pause_ms=40")});
  ASSERT_EQ(checked(s)["phase"], "available");
  ASSERT_EQ(post(s, "/api/update/download")["ok"], true);
  std::int64_t seen = 0;
  ASSERT_TRUE(waitFor(
      [&] {
        const Json state = stateOf(s);
        if (state["phase"] != "downloading") return true;
        EXPECT_EQ(state["progress"], 0);
        if (state["done_bytes"] > 0) {
          EXPECT_EQ(state["total_bytes"], -1);
        }
        seen = std::max(seen, state["done_bytes"].get<std::int64_t>());
        return false;
      },
      20s, 30ms));
  EXPECT_GT(seen, 0);
  const Json state = stateOf(s);
  EXPECT_EQ(state["phase"], "ready");
  EXPECT_EQ(state["progress"], 100);
}

// A check during a download wins: the download ends without touching the state and its file goes;
// the next download is the one that counts.
TEST(UpdateRoutes, ACheckDuringADownloadDropsThatDownload) {
  UpdateRelease release;
  const std::string installer(40 * 65536, 's');
  const std::string manifest = release.publish("0.8.1", installer, "", "?chunked=1&pause_ms=50");
  DesktopServer s({.updateManifest = manifest});
  ASSERT_EQ(checked(s)["phase"], "available");
  ASSERT_EQ(post(s, "/api/update/download")["ok"], true);
  ASSERT_TRUE(waitFor([&] { return stateOf(s)["done_bytes"] > 0; }, 10s));
  EXPECT_EQ(post(s, "/api/update/download"), (Json{{"ok", false}, {"reason", "正在进行中"}}));
  EXPECT_EQ(checked(s)["phase"], "available");

  const std::string folder = joinPath(s.appDir(), "updates");
  EXPECT_TRUE(waitFor([&] { return filesIn(folder).empty(); }, 10s)) << filesIn(folder).size();
  std::this_thread::sleep_for(300ms);
  Json state = stateOf(s);
  EXPECT_EQ(state["phase"], "available");
  EXPECT_EQ(state["ready"], false);
  EXPECT_EQ(post(s, "/api/update/install"), (Json{{"ok", false}, {"reason", "还没有下载好的更新"}}));

  release.publish("0.8.1", installer);  // the same installer, served at once
  ASSERT_EQ(checked(s)["phase"], "available");
  ASSERT_EQ(post(s, "/api/update/download")["ok"], true);
  state = settledState(s);
  EXPECT_EQ(state["phase"], "ready");
  EXPECT_EQ(filesIn(folder).size(), 1u);
}

// The installer is a script that records its arguments; the program to restart a fake that
// records its start. Both run, the script removes itself, and the desktop quits as an update.
TEST(UpdateRoutes, AnInstallRunsTheInstallerRestartsAndQuits) {
  UpdateRelease release;
  TempDir out;
  const std::string installer = "#!/bin/sh\necho \"$@\" > '" + out.path() + "/installer-args'\n";
  const std::string program = joinPath(out.path(), "velkin");
  ASSERT_TRUE(writeFileAtomic(program, "#!/bin/sh\necho started > '" + out.path() + "/restarted'\n", 0700).ok());
  std::atomic<int> updating{0};
  DesktopServer s({.executablePath = program,
                   .updateManifest = release.publish("0.8.1", installer),
                   .markUpdating = [&] { ++updating; }});
  ASSERT_EQ(checked(s)["phase"], "available");
  EXPECT_EQ(post(s, "/api/update/install"), (Json{{"ok", false}, {"reason", "还没有下载好的更新"}}));
  ASSERT_EQ(post(s, "/api/update/download")["ok"], true);
  ASSERT_EQ(settledState(s)["phase"], "ready");

  EXPECT_EQ(post(s, "/api/update/install"), (Json{{"ok", true}, {"installing", true}}));
  EXPECT_EQ(stateOf(s)["phase"], "installing");
  EXPECT_EQ(stateOf(s)["detail"], "正在安装，程序会自动重启…");
  const std::string script = joinPath(s.appDir(), "apply-update.sh");
  EXPECT_TRUE(s.waitForExitCall(5s));
  EXPECT_EQ(updating.load(), 1);
  EXPECT_GE(s.shutdownCalls(), 1);
  ASSERT_TRUE(waitFor([&] { return fileExists(joinPath(out.path(), "restarted")) && !fileExists(script); }, 20s));
  EXPECT_EQ(readFile(joinPath(out.path(), "installer-args")).bytes,
            "/SILENT --silent-setup /SUPPRESSMSGBOXES /NORESTART /LOG=" + joinPath(s.appDir(), "update-install.log") + "\n");
}

// The download itself, against the test's release server: it stops as soon as it would go past
// the size the manifest declares, or past the ceiling when none (or a larger one) is declared,
// with or without a length from the server, and keeps nothing. An address whose host is not the
// loopback is not fetched.
TEST(UpdateRoutes, ADownloadStopsPastItsDeclaredSizeOrTheCeiling) {
  UpdateRelease release;
  const std::int64_t mib = 1024 * 1024;
  const std::string installer(4 * mib, 'z');
  release.publish("0.8.1", installer);
  const std::string url = release.address("velkin-setup");
  const std::string chunked = url + "?chunked=1";
  const std::string pastDeclared = "安装包超过 manifest 声明的大小（1000 字节），已停止下载";
  const std::string pastCeiling = "安装包超过下载上限（1048576 字节），已停止下载";
  struct Case {
    const char* label;
    std::string url;
    std::int64_t declared;
    std::int64_t ceiling;
    std::string error;  // "" for a download that is kept
  };
  const Case cases[] = {
      {"declared, with a length", url, 1000, kDownloadCeilingBytes, pastDeclared},
      {"declared, without a length", chunked, 1000, kDownloadCeilingBytes, pastDeclared},
      {"a byte more than declared", url, 4 * mib - 1, kDownloadCeilingBytes,
       "安装包超过 manifest 声明的大小（4194303 字节），已停止下载"},
      {"none declared", chunked, 0, mib, pastCeiling},
      {"declared past the ceiling", url, 8 * mib, mib, pastCeiling},
      {"another host behind user information", behindUserInfo(url), 4 * mib, kDownloadCeilingBytes,
       "拒绝通过明文 HTTP 下载安装包（远端必须使用 HTTPS）"},
      {"exactly as declared", chunked, 4 * mib, kDownloadCeilingBytes, ""},
      {"none declared, within the ceiling", url, 0, 4 * mib, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string folder = joinPath(dir.path(), "updates");
    const std::size_t before = release.fetchesOf("velkin-setup");
    std::int64_t written = 0;
    UpdateStatus manifest;
    manifest.url = c.url;
    manifest.sha256 = hexEncode(sha256(installer));
    manifest.size = c.declared;
    const Result<std::string> got = DownloadUpdate(
        DownloadTarget{.folder = folder,
                       .nanos = 7,
                       .ceiling = c.ceiling,
                       .progress =
                           [&](std::int64_t done, std::int64_t) {
                             written = done;
                             return true;
                           },
                       .keepGoing = {}},
        manifest);
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << c.label << ": " << got.error();
      EXPECT_EQ(readFile(got.value()).bytes, installer) << c.label;
      continue;
    }
    ASSERT_FALSE(got.ok()) << c.label;
    EXPECT_EQ(got.error(), c.error) << c.label;
    EXPECT_LE(written, std::min(c.declared > 0 ? c.declared : c.ceiling, c.ceiling)) << c.label;
    EXPECT_TRUE(filesIn(folder).empty()) << c.label;
    if (c.url == behindUserInfo(url)) {
      EXPECT_EQ(release.fetchesOf("velkin-setup"), before) << c.label;
    }
  }
}

// The real program stopped while a download is under way leaves no part of it behind. The
// server sends the first quarter of the installer and then waits a minute.
TEST(UpdateRoutes, AStopDuringADownloadLeavesNoPartialFile) {
  UpdateRelease release;
  const std::string installer(4 * 262144, 'p');
  const std::string manifest = release.publish("0.8.1", installer, "", "?chunked=1&part_bytes=262144&pause_ms=60000");
  TempDir root;
  DesktopProcess desk(root.path(), {}, DesktopProcessOptions{.env = {"VELKIN_UPDATE_MANIFEST=" + manifest}});
  const std::string boot = desk.waitForBootURL();
  const PageSession page = openPageSession(desk.port(), boot);
  ASSERT_NE(page.port, 0) << desk.output();
  ASSERT_EQ(checked(page)["phase"], "available");
  ASSERT_EQ(post(page, "/api/update/download")["ok"], true);
  const std::string folder = joinPath(root.path(), "velkin/updates");
  ASSERT_TRUE(waitFor([&] { return stateOf(page)["done_bytes"] == 262144; }, 30s)) << stateOf(page).dump();
  ASSERT_EQ(filesIn(folder).size(), 1u);

  desk.signal(SIGTERM);
  EXPECT_EQ(desk.waitExit(kProcessExitWait), std::optional<int>(0)) << desk.output();
  EXPECT_EQ(filesIn(folder), std::vector<std::string>{});
}

// "安装并重启" with a do-nothing installer, ten times in a row on one app-data folder: each time
// the desktop quits, the installer runs once, and a new copy of the program comes back holding
// the folder. The test ends that copy before the next round.
TEST(UpdateRoutes, InstallAndRestartComesBackEveryTime) {
  UpdateRelease release;
  TempDir out;
  const std::string runs = joinPath(out.path(), "installer-runs");
  const std::string manifest = release.publish("0.8.1", "#!/bin/sh\necho ran >> '" + runs + "'\n");
  TempDir root;
  const std::string app = joinPath(root.path(), "velkin");
  struct EndTheHolder {  // should a round fail half-way, no copy outlives the test
    std::string lockFile;
    ~EndTheHolder() {
      if (const pid_t pid = lockHolderPid(lockFile)) ::kill(pid, SIGKILL);
    }
  } endTheHolder{instanceLockPath(app)};
  const DesktopProcessOptions options{.env = {"VELKIN_UPDATE_MANIFEST=" + manifest}};
  for (int round = 1; round <= 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    DesktopProcess desk(root.path(), {}, options);
    const std::string boot = desk.waitForBootURL();
    const PageSession page = openPageSession(desk.port(), boot);
    ASSERT_NE(page.port, 0) << desk.output();
    ASSERT_EQ(lockHolderPid(instanceLockPath(app)), desk.pid());
    ASSERT_EQ(checked(page)["phase"], "available");
    ASSERT_EQ(post(page, "/api/update/download")["ok"], true);
    ASSERT_EQ(settledState(page)["phase"], "ready");
    ASSERT_EQ(post(page, "/api/update/install"), (Json{{"ok", true}, {"installing", true}}));

    ASSERT_EQ(desk.waitExit(60s), std::optional<int>(0)) << desk.output();
    pid_t restarted = 0;
    ASSERT_TRUE(waitFor(
        [&] {
          restarted = lockHolderPid(instanceLockPath(app));
          return restarted != 0;
        },
        60s))
        << readFile(joinPath(app, "desktop.log")).bytes;
    EXPECT_NE(restarted, desk.pid());
    EXPECT_TRUE(waitFor([&] { return readFile(runs).bytes == repeated("ran\n", round); }, 60s))
        << readFile(runs).bytes;

    ::kill(restarted, SIGTERM);
    ASSERT_TRUE(InstanceLock(app).waitUntilFree(60s)) << "the restarted copy did not end";
  }
}

}  // namespace
}  // namespace velkin
