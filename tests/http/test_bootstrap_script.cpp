// The bootstrap script the program carries, run step by step by bash in a temporary HOME against
// the stand-in release endpoint (sim/release_server.py). Each run gets an environment of the
// test's own (env -i): its HOME, a private TMPDIR, PATH with the stand-in uv first unless a test
// leaves it out, and both download bases on the loopback (a closed port when no server runs).
#include "common/files.h"
#include "common/json.h"
#include "common/text.h"
#include "lifecycle/bootstrap_script.h"
#include "platform/process.h"
#include "support/loopback_ports.h"
#include "support/raw_http.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velkin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The session the binding step ties to the api_server channel. The tests expect it both in the
// step's "bound:" line and in the profile's tavik/config.json.
constexpr const char* kSessionKey = "agent:main:api_server:dm:local-owner";

// One run's outcome, with standard output split by run() into progress lines and the rest. The
// exit stays -1 when the process did not end by exiting, so it cannot be mistaken for a status of
// the script.
struct ScriptRun {
  int exit = -1;
  std::vector<Json> progress;            // the JSON progress lines, in order
  std::vector<std::string> otherLines;   // everything else on standard output
  std::string out;
  std::string err;

  // Needs at least one progress line; back() on an empty vector is undefined, so check progress
  // first when a run may print none.
  const Json& last() const { return progress.back(); }
  // Joins status and detail with a space, so a whole run compares as one list: a line with status
  // "ok" and detail "已存在，跳过" becomes "ok 已存在，跳过". A line without a text detail makes get throw.
  std::vector<std::string> details() const {
    std::vector<std::string> out;
    for (const Json& line : progress) out.push_back(line["status"].get<std::string>() + " " + line["detail"].get<std::string>());
    return out;
  }
};

// A HOME of the test's own with the script, root, profile and a private TMPDIR in it.
class ScriptHome {
 public:
  // EXPECT rather than ASSERT, since a constructor cannot use the returning form. The root and the
  // profile are not made here: a test makes what its step needs, or lets an earlier step do so.
  ScriptHome() {
    script_ = joinPath(home(), "bootstrap.sh");
    EXPECT_TRUE(writeFileAtomic(script_, embeddedBootstrapScript(), 0700).ok());
    EXPECT_TRUE(makeDirs(tmp()).ok());
    EXPECT_TRUE(makeDirs(uvBin()).ok());
    writeFakeUvBin(uvBin());
    // With nothing listening on this port, a test that does not call useRelease gets a refused
    // connection instead of reaching a real download host.
    const std::string closed = "http://127.0.0.1:" + std::to_string(closedLoopbackPort());
    // This is the script's entire environment, as run() starts it through env -i. VELKIN_REPO
    // names a folder that does not exist, so the local-repository fallback stays off until a test
    // sets it.
    vars = {{"HOME", home()},
            {"PATH", uvBin() + ":/usr/bin:/bin"},
            {"TMPDIR", tmp()},
            {"LANG", "C.UTF-8"},
            {"VELKIN_ROOT", root()},
            {"VELKIN_PROFILE", profile()},
            {"VELKIN_API_PORT", "8642"},
            {"VELKIN_RELEASE_BASE", closed + "/releases"},
            {"VELKIN_UV_BASE", closed + "/uv"},
            {"VELKIN_REPO", joinPath(home(), "no-repo")}};
  }

  std::string home() const { return dir_.path(); }
  std::string root() const { return joinPath(home(), "root"); }
  std::string profile() const { return joinPath(home(), "profile"); }
  std::string tmp() const { return joinPath(home(), "tmp"); }
  std::string uvBin() const { return joinPath(home(), "uv-bin"); }
  // Where the logs go while XDG_STATE_HOME is unset or not absolute; an absolute value moves them.
  std::string logDir() const { return joinPath(home(), ".local/state/velkin"); }

  // The release server's bases and the pin of one of its versions.
  void useRelease(const ReleaseSim& rel, const std::string& pinnedVersion = "v0.8.0") {
    // Overwrites both bases and the pin, so a test that wants one of them different must change it
    // after this call. There is one pin for the run, whichever version the script ends up
    // downloading.
    vars["VELKIN_RELEASE_BASE"] = rel.releaseBase();
    vars["VELKIN_UV_BASE"] = rel.uvBase();
    vars["VELKIN_EXPECTED_SHA256"] = rel.releaseSha256(pinnedVersion);
  }

  // Builds "env -i NAME=value … bash script steps", so nothing of the test runner's own
  // environment leaks in. Several steps may be given and run in the given order. The object's
  // files persist between calls, which is how tests check that a second run skips work already
  // done.
  ScriptRun run(const std::vector<std::string>& steps, std::chrono::milliseconds limit = 60s) const {
    std::vector<std::string> argv = {"/usr/bin/env", "-i"};
    for (const auto& [name, value] : vars) argv.push_back(name + "=" + value);
    argv.push_back("/bin/bash");
    argv.push_back(script_);
    argv.insert(argv.end(), steps.begin(), steps.end());
    ProcessSpec spec;
    spec.argv = argv;
    const ProcessResult r = runProcess(spec, limit);
    ScriptRun run;
    run.exit = r.exited ? r.exitCode : -1;
    run.out = r.out;
    run.err = r.err;
    std::size_t start = 0;
    while (start < r.out.size()) {
      std::size_t end = r.out.find('\n', start);
      // A last line without a newline still counts: end becomes the size, and start = end + 1 then
      // ends the loop.
      if (end == std::string::npos) end = r.out.size();
      const std::string line = r.out.substr(start, end - start);
      // Only a JSON object with a status is progress. Any other text, other JSON included, goes to
      // otherLines, and blank lines are dropped.
      if (auto doc = outputObject(line); doc && doc->contains("status")) {
        run.progress.push_back(*doc);
      } else if (!line.empty()) {
        run.otherLines.push_back(line);
      }
      start = end + 1;
    }
    return run;
  }

  // Nothing left in TMPDIR (downloads and the uv folder go with the script).
  std::vector<std::string> leftInTmp() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp())) names.push_back(entry.path().filename().string());
    return names;
  }

  // Public so that tests can add, change or erase variables; each run reads the map afresh, so a
  // change applies from the next run on.
  std::map<std::string, std::string> vars;

 private:
  TempDir dir_;
  std::string script_;
};

// Counts only lines that begin with the prefix: for "A=1\nBA=2\nA=3" and the prefix "A=" the
// result is 2. A commented-out setting is therefore not counted.
std::size_t countLines(const std::string& text, std::string_view prefix) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (std::string_view(text).substr(at, end - at).starts_with(prefix)) ++n;
    at = end + 1;
  }
  return n;
}

// ---- source ----

TEST(BootstrapSource, UnpacksThePinnedReleaseIntoTheRootThenSkips) {
  ReleaseSim rel;
  ScriptHome h;
  h.useRelease(rel);
  const ScriptRun first = h.run({"source"});
  ASSERT_EQ(first.exit, 0) << first.out << first.err;
  // Must be an ASSERT: the lines below use back(), which needs at least one entry.
  ASSERT_EQ(first.progress.size(), 5u) << first.out;
  // The last entry is compared with itself because it holds a file count that depends on the
  // release; its fixed beginning and end are checked just below.
  EXPECT_EQ(first.details(), (std::vector<std::string>{"running 准备源码 v0.8.0…", "running 下载 v0.8.0（约 95 MB）…",
                                                       "running 校验…", "running 解压…", first.details().back()}));
  EXPECT_TRUE(first.details().back().starts_with("ok v0.8.0：")) << first.details().back();
  EXPECT_TRUE(first.details().back().ends_with(" 个文件"));
  for (const Json& line : first.progress) EXPECT_EQ(line["step"], "source");
  // The one top folder is lifted, hidden entries too.
  EXPECT_TRUE(fileExists(joinPath(h.root(), "scripts/verify_manifest.py")));
  EXPECT_TRUE(fileExists(joinPath(h.root(), ".velkin-release")));
  // Only the folder's contents belong in the root; the versioned folder itself must not remain.
  EXPECT_FALSE(fs::exists(joinPath(h.root(), "velkin-v0.8.0")));
  EXPECT_EQ(h.leftInTmp(), std::vector<std::string>{});
  // The first run made two requests. The same count after the second run shows that it decided
  // from the root alone, without asking the server.
  EXPECT_EQ(rel.journal().size(), 2u);

  const ScriptRun second = h.run({"source"});
  EXPECT_EQ(second.exit, 0);
  EXPECT_EQ(second.details(), std::vector<std::string>{"ok 已存在，跳过"});
  EXPECT_EQ(rel.journal().size(), 2u) << "nothing fetched again";
}

// What does not check out is refused before anything is unpacked, and no download stays behind.
TEST(BootstrapSource, RefusesWhatDoesNotCheckOut) {
  // An empty arrange leaves the set-up as it is; such a case relies on the kind of archive the
  // release server builds from entry.
  struct Case {
    const char* name;
    std::string entry;                        // the release's kind (sim/release.py --entry)
    std::function<void(ScriptHome&, const ReleaseSim&)> arrange;
    std::string detail;                       // the fail line's; a prefix when it ends in "…"
    bool fetched;                             // whether anything reached the release server
    const char* stderrHas;
  };
  const std::string checksumFile = "releases/v0.8.0/velkin-v0.8.0.zip.sha256";
  // Well formed as a digest but not that of the served archive, so it passes the format check and
  // fails only against the download.
  const std::string zeros(64, '0');
  // The cases follow the order of the script's checks: pin present, checksum file well formed,
  // checksum equal to the pin, archive equal to the checksum, then the entries inside the archive.
  // The two about plain HTTP must fail before any request, hence fetched is false.
  const Case cases[] = {
      {"no pin", "normal", [](ScriptHome& h, const ReleaseSim&) { h.vars.erase("VELKIN_EXPECTED_SHA256"); },
       "未固定校验值（VELKIN_EXPECTED_SHA256），已拒绝下载", false, ""},
      {"checksum file not a SHA-256", "normal",
       [&](ScriptHome&, const ReleaseSim& rel) {
         // Six hex digits where 64 are needed, so the file is refused for its form before its
         // value is compared with anything.
         ASSERT_TRUE(writeFileAtomic(rel.servedFile(checksumFile), "c0ffee  velkin-v0.8.0.zip\n").ok());
       },
       "校验文件格式无效（需要 64 位 SHA-256）", true, ""},
      {"pin of another release", "normal",
       [](ScriptHome& h, const ReleaseSim& rel) { h.vars["VELKIN_EXPECTED_SHA256"] = rel.releaseSha256("v0.7.0"); },
       "校验值与预设签名不匹配", true, ""},
      {"archive not the checked one", "normal",
       [&](ScriptHome& h, const ReleaseSim& rel) {
         // The checksum file and the pin are changed together. If only one were, the run would
         // stop at the comparison between the two and never reach the hash of the archive.
         ASSERT_TRUE(writeFileAtomic(rel.servedFile(checksumFile), zeros + "  velkin-v0.8.0.zip\n").ok());
         h.vars["VELKIN_EXPECTED_SHA256"] = zeros;
       },
       "校验失败：期望 000000000000… 实际 …", true, ""},
      {"symbolic-link entry", "symlink", nullptr, "解压失败", true,
       "refusing symlink entry in archive: velkin-v0.8.0/scripts/etc-link"},
      {"entry climbing out of the root", "climb", nullptr, "解压失败", true,
       "unsafe archive path traversal: velkin-v0.8.0/../../escaped.txt"},
      {"plain http off the loopback", "normal",
       [](ScriptHome& h, const ReleaseSim&) { h.vars["VELKIN_RELEASE_BASE"] = "http://example.invalid/releases"; },
       "拒绝通过明文 HTTP 下载（远端必须使用 HTTPS）", false, ""},
      {"a loopback name in front of another host", "normal",
       [](ScriptHome& h, const ReleaseSim& rel) {
         // In a URL the part before the at sign is user information, so the host here is
         // example.invalid. A test that only looked at how the address begins would take it for
         // the loopback and let plain HTTP through.
         h.vars["VELKIN_RELEASE_BASE"] = "http://127.0.0.1:" + std::to_string(rel.port()) + "@example.invalid/releases";
       },
       "拒绝通过明文 HTTP 下载（远端必须使用 HTTPS）", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server and a new home for each case, so the journal and the folders show this case's
    // effects only.
    ReleaseSim rel(c.entry);
    ScriptHome h;
    h.useRelease(rel);
    // After useRelease, which would otherwise write over the variables a case changes. An ASSERT
    // that fails inside the lambda ends only the lambda.
    if (c.arrange) c.arrange(h, rel);
    const ScriptRun run = h.run({"source"});
    EXPECT_EQ(run.exit, 1) << run.out << run.err;
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.last()["status"], "fail");
    const std::string detail = run.last()["detail"];
    if (c.detail.ends_with("…")) {
      // The ellipsis takes three bytes in UTF-8, hence the 3. Only the last one is cut off; an
      // earlier one in the same text, as after the expected digest, must still match.
      EXPECT_TRUE(detail.starts_with(c.detail.substr(0, c.detail.size() - 3))) << detail;
    } else {
      EXPECT_EQ(detail, c.detail);
    }
    EXPECT_EQ(!rel.journal().empty(), c.fetched);
    EXPECT_NE(run.err.find(c.stderrHas), std::string::npos) << run.err;
    EXPECT_FALSE(fileExists(joinPath(h.root(), "scripts/verify_manifest.py")));
    // The root may have been created before the refusal, but then it must be empty.
    EXPECT_TRUE(!fs::exists(h.root()) || fs::is_empty(h.root())) << "nothing extracted";
    // The climbing entry, resolved against the root, goes up from the versioned folder to the root
    // and from there to the home, where this file would appear.
    EXPECT_FALSE(fs::exists(joinPath(h.home(), "escaped.txt")));
    EXPECT_EQ(h.leftInTmp(), std::vector<std::string>{}) << "no download left";
  }
}

// A release not published yet: the local repository when one is there, else v0.7.0 (pinned).
TEST(BootstrapSource, FallsBackWhenTheReleaseIsNotPublished) {
  ReleaseSim rel;
  // Every file of v0.8.0 is answered with 404, the checksum included, while v0.7.0 stays
  // available. The server and this rule serve both blocks below.
  rel.setScenario({{"rules", {{{"path_prefix", "/releases/v0.8.0/"}, {"status", 404}}}}});
  {
    ScriptHome h;
    // The pin has to be that of v0.7.0, because the fallback download is checked too; this home
    // has no local repository to use instead.
    h.useRelease(rel, "v0.7.0");
    const ScriptRun run = h.run({"source"});
    ASSERT_EQ(run.exit, 0) << run.out << run.err;
    // The third line, after those for preparing and downloading v0.8.0. at() throws when there are
    // fewer lines instead of reading past the end.
    EXPECT_EQ(run.details().at(2), "running 远端包尚未就绪，回退尝试下载 v0.7.0…");
    EXPECT_TRUE(run.details().back().starts_with("ok v0.7.0：")) << run.details().back();
    EXPECT_NE(readFile(joinPath(h.root(), "MANIFEST.json")).bytes.find("v0.7.0"), std::string::npos);
    EXPECT_EQ(h.leftInTmp(), std::vector<std::string>{});
  }
  {
    ScriptHome h;
    h.useRelease(rel);
    const std::string repo = joinPath(h.home(), "repo");
    // Six files, of which three are to be copied: verify_manifest.py, MANIFEST.json and
    // pyproject.toml. The ones in .git, .venv and __pycache__ are left out, which gives the count
    // of 3 in the last progress line.
    for (const char* file : {"scripts/verify_manifest.py", "MANIFEST.json", ".git/HEAD", "vendor/ridiri/.venv/bin/python",
                             "vendor/ridiri/pyproject.toml", "scripts/__pycache__/x.pyc"}) {
      ASSERT_TRUE(makeDirs(dirName(joinPath(repo, file))).ok());
      ASSERT_TRUE(writeFileAtomic(joinPath(repo, file), "x\n").ok());
    }
    // Once this folder exists it is preferred to downloading v0.7.0, although that release could
    // still be fetched.
    h.vars["VELKIN_REPO"] = repo;
    const ScriptRun run = h.run({"source"});
    ASSERT_EQ(run.exit, 0) << run.out << run.err;
    EXPECT_EQ(run.details().at(2), "running 远端 v0.8.0 尚未就绪，从本地仓库同步 (" + repo + ")…");
    EXPECT_EQ(run.details().back(), "ok 本地仓库同步：3 个文件");
    EXPECT_TRUE(fileExists(joinPath(h.root(), "vendor/ridiri/pyproject.toml")));
    for (const char* left : {".git", "vendor/ridiri/.venv", "scripts/__pycache__"}) {
      EXPECT_FALSE(fs::exists(joinPath(h.root(), left))) << left;
    }
  }
}

// ---- deps ----

TEST(BootstrapDeps, KeepsAnEnvironmentAndMakesOneWithUv) {
  ScriptHome h;
  const std::string venvPython = joinPath(h.root(), "vendor/ridiri/.venv/bin/python");
  // The source step has not run here, so the folder the environment goes into is made by hand.
  ASSERT_TRUE(makeDirs(joinPath(h.root(), "vendor/ridiri")).ok());
  const ScriptRun made = h.run({"deps"});
  ASSERT_EQ(made.exit, 0) << made.out << made.err;
  EXPECT_EQ(made.details().front(), "running 安装 Python 3.13 与依赖（约 2–5 分钟）…");
  EXPECT_TRUE(made.details().back().starts_with("ok Python 3.")) << made.details().back();
  EXPECT_EQ(::access(venvPython.c_str(), X_OK), 0);
  // The log goes to a private folder in the user's state home.
  EXPECT_EQ(fileMode(h.logDir()), 0700u);
  // The uv's own output has to end up in the log and not be lost, since the log is what a failure
  // message points to.
  EXPECT_NE(readFile(joinPath(h.logDir(), "velkin-deps.log")).bytes.find("stand-in"), std::string::npos);

  // An environment already in place ends the step at once, with no line about installing.
  const ScriptRun again = h.run({"deps"});
  EXPECT_EQ(again.details(), std::vector<std::string>{"ok 虚拟环境已存在，跳过"});
}

// Each message must name the log that was really written, so the test takes the path out of the
// message and reads that file instead of trusting an expected location.
TEST(BootstrapDeps, AFailedToolNamesItsLogInThePrivateFolder) {
  struct Case {
    const char* name;
    // May contain <home>, which is filled in later because the home's path is known only once the
    // case's ScriptHome exists.
    std::map<std::string, std::string> vars;
    std::string detail;  // <log> stands for the log's path
  };
  // VELKIN_FAKE_UV_FAIL picks the uv call that fails. An absolute XDG_STATE_HOME moves the log; a
  // relative one is ignored and the log stays in its default place, as it would otherwise depend
  // on the folder the script runs in.
  const Case cases[] = {
      {"python install", {{"VELKIN_FAKE_UV_FAIL", "python-install"}}, "准备 Python 3.13 失败，见 <log>"},
      {"sync", {{"VELKIN_FAKE_UV_FAIL", "sync"}}, "依赖安装失败，见 <log>"},
      {"another state home", {{"VELKIN_FAKE_UV_FAIL", "sync"}, {"XDG_STATE_HOME", "<home>/xdg-state"}},
       "依赖安装失败，见 <home>/xdg-state/velkin/velkin-deps.log"},
      {"a relative state home", {{"VELKIN_FAKE_UV_FAIL", "sync"}, {"XDG_STATE_HOME", "relative/state"}},
       "依赖安装失败，见 <log>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptHome h;
    ASSERT_TRUE(makeDirs(joinPath(h.root(), "vendor/ridiri")).ok());
    for (const auto& [name, value] : c.vars) h.vars[name] = replaceAll(value, "<home>", h.home());
    const ScriptRun run = h.run({"deps"});
    EXPECT_EQ(run.exit, 1);
    const std::string log = joinPath(h.logDir(), "velkin-deps.log");
    const std::string detail = replaceAll(replaceAll(c.detail, "<log>", log), "<home>", h.home());
    EXPECT_EQ(run.last()["detail"], detail);
    // The character 见 takes three bytes in UTF-8 and the space one, so adding 4 leaves just the
    // path.
    const std::string shown = detail.substr(detail.find("见 ") + 4);
    EXPECT_NE(readFile(shown).bytes.find("stand-in scenario"), std::string::npos) << shown;
    EXPECT_EQ(fileMode(dirName(shown)), 0700u);
  }
  // A log folder that is a link is refused, never written through.
  ScriptHome h;
  h.vars["VELKIN_FAKE_UV_FAIL"] = "sync";
  const std::string elsewhere = joinPath(h.home(), "elsewhere");
  ASSERT_TRUE(makeDirs(elsewhere).ok());
  // Only the parent is made, so that the link can take the place of the log folder itself.
  ASSERT_TRUE(makeDirs(dirName(h.logDir())).ok());
  ASSERT_EQ(::symlink(elsewhere.c_str(), h.logDir().c_str()), 0);
  const ScriptRun run = h.run({"deps"});
  EXPECT_EQ(run.exit, 1);
  EXPECT_EQ(run.last()["detail"], "日志目录是符号链接，已拒绝：" + h.logDir());
  // The link's target must stay empty: the refusal comes before any log is opened.
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Without a uv, the pinned stand-in archive is fetched and installed as ~/.local/bin/uv; what
// does not match its pin is refused and its temporary folder removed.
TEST(BootstrapDeps, InstallsUvFromItsPinnedArchive) {
  // The script also looks in these places, whatever PATH says. With a uv in one of them it would
  // install nothing and the cases below would have no meaning.
  for (const char* fixed : {"/root/.local/bin/uv", "/usr/local/bin/uv", "/usr/bin/uv", "/bin/uv"}) {
    if (::access(fixed, X_OK) == 0) GTEST_SKIP() << "a uv sits at " << fixed << ", where the script finds it first";
  }
  ReleaseSim rel;
  struct Case {
    const char* name;
    std::string pin;  // "<pin>" for the archive's own
    std::vector<std::string> details;
    std::size_t fetched;
  };
  // A missing pin stops the step before any request. A wrong one is noticed after a single request
  // and nothing is installed. With the right one the step makes two requests and goes on to the
  // dependencies.
  const Case cases[] = {
      {"no pin", "", {"running 安装 uv 工具链（首次准备）…", "fail 未固定校验值（VELKIN_UV_EXPECTED_SHA256），已拒绝下载"}, 0},
      {"another pin", std::string(64, 'a'), {"running 安装 uv 工具链（首次准备）…", "fail uv 校验失败"}, 1},
      {"its pin", "<pin>", {"running 安装 uv 工具链（首次准备）…", "running 安装 Python 3.13 与依赖（约 2–5 分钟）…"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptHome h;
    ASSERT_TRUE(makeDirs(joinPath(h.root(), "vendor/ridiri")).ok());
    h.useRelease(rel);
    // Leaves out the folder with the fake uv that the constructor put first, so the script finds
    // none and has to install one.
    h.vars["PATH"] = "/usr/bin:/bin";
    if (!c.pin.empty()) h.vars["VELKIN_UV_EXPECTED_SHA256"] = c.pin == "<pin>" ? rel.uvSha256() : c.pin;
    // The server is shared by all the cases and its journal keeps growing, so only the difference
    // belongs to this run.
    const std::size_t before = rel.journal().size();
    const ScriptRun run = h.run({"deps"});
    std::vector<std::string> details = run.details();
    const bool installed = c.pin == "<pin>";
    if (installed) {
      EXPECT_EQ(run.exit, 0) << run.out << run.err;
      // The last line names the Python version found on the machine, so it is dropped before the
      // comparison.
      details.pop_back();  // ok <python version>
    }
    EXPECT_EQ(details, c.details);
    EXPECT_EQ(rel.journal().size() - before, c.fetched);
    const std::string uv = joinPath(h.home(), ".local/bin/uv");
    EXPECT_EQ(fileExists(uv), installed);
    if (installed) {
      EXPECT_EQ(fileMode(uv), 0755u);
    }
    EXPECT_EQ(h.leftInTmp(), std::vector<std::string>{}) << "the uv folder goes, whatever the outcome";
  }
}

// ---- binding ----

TEST(BootstrapBinding, WiresTheChannelKeepingOrderAndUnicode) {
  ScriptHome h;
  ASSERT_TRUE(makeDirs(joinPath(h.root(), "vendor/ridiri/.venv/bin")).ok());
  // The system's python3 is linked in at the path where the deps step would have made one, so the
  // binding step can run by itself.
  ASSERT_EQ(::symlink("/usr/bin/python3", joinPath(h.root(), "vendor/ridiri/.venv/bin/python").c_str()), 0);
  ASSERT_TRUE(makeDirs(joinPath(h.profile(), "tavik")).ok());
  // The keys are deliberately not in alphabetical order and the values not all ASCII, so a rewrite
  // that sorts or escapes would show in the comparison below.
  ASSERT_TRUE(writeFileAtomic(joinPath(h.profile(), "config.yaml"),
                              "model:\n  default: 雾汀模型\nzeta: 1\nmemory:\n  keep: 名字\nalpha: 2\n").ok());
  ASSERT_TRUE(writeFileAtomic(joinPath(h.profile(), "tavik/config.json"),
                              R"({"owner": "local-owner", "gateway_bindings": {"api_server": ["other:session"]}})").ok());
  h.vars["VELKIN_API_PORT"] = "18642";
  // The second round runs on the first one's result. The files are checked only after both, so a
  // repeated section or a session key bound twice would fail the test.
  for (int round = 0; round < 2; ++round) {
    const ScriptRun run = h.run({"binding"});
    ASSERT_EQ(run.exit, 0) << run.out << run.err;
    EXPECT_EQ(run.otherLines, std::vector<std::string>{std::string("bound: ") + kSessionKey});
  }
  const std::string yaml = readFile(joinPath(h.profile(), "config.yaml")).bytes;
  // Existing keys keep their places, the memory section gains its new keys after its old one, and
  // missing sections are added at the end. The port is the one from VELKIN_API_PORT.
  EXPECT_EQ(yaml,
            "model:\n  default: 雾汀模型\nzeta: 1\nmemory:\n  keep: 名字\n  memory_enabled: false\n"
            "  user_profile_enabled: false\n  provider: null\nalpha: 2\ncontext:\n  engine: tavik\n"
            "plugins:\n  enabled:\n  - tavik\ngateway:\n  api_server:\n    enabled: true\n    host: 127.0.0.1\n"
            "    port: 18642\n");
  const Json tavik = Json::parse(readFile(joinPath(h.profile(), "tavik/config.json")).bytes);
  // The binding already there stays, and stays first; the new key is appended once.
  EXPECT_EQ(tavik["gateway_bindings"]["api_server"], (Json{"other:session", kSessionKey}));
  EXPECT_EQ(tavik["owner"], "local-owner");
}

TEST(BootstrapBinding, KeepsALongKeyAndReplacesAShortOne) {
  struct Case {
    const char* name;
    std::optional<std::string> env;  // .env before; nothing: no file
    bool replaced;
  };
  const std::string key30(30, 'k');
  // The limit for keeping a key lies somewhere between 10 and 30 characters. The second case also
  // has two key lines, which must come out as one, as the count below checks for all cases.
  const Case cases[] = {
      {"a key of 30 characters", "# kept\nAPI_SERVER_KEY=" + key30 + "\nOTHER=1\n", false},
      {"a key of 10 characters", "# kept\nAPI_SERVER_KEY=0123456789\nOTHER=1\nAPI_SERVER_KEY=\n", true},
      {"no key line", "OTHER=1\n", true},
      {"no .env", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptHome h;
    ASSERT_TRUE(makeDirs(joinPath(h.root(), "vendor/ridiri/.venv/bin")).ok());
    ASSERT_EQ(::symlink("/usr/bin/python3", joinPath(h.root(), "vendor/ridiri/.venv/bin/python").c_str()), 0);
    ASSERT_TRUE(makeDirs(joinPath(h.profile(), "tavik")).ok());
    ASSERT_TRUE(writeFileAtomic(joinPath(h.profile(), "tavik/config.json"), "{}").ok());
    const std::string envPath = joinPath(h.profile(), ".env");
    if (c.env) {
      // Written readable by others on purpose, so that the 0600 checked after a replacement must
      // come from the script.
      ASSERT_TRUE(writeFileAtomic(envPath, *c.env, 0644).ok());
    }
    const ScriptRun run = h.run({"binding"});
    ASSERT_EQ(run.exit, 0) << run.out << run.err;
    const std::string env = readFile(envPath).bytes;
    EXPECT_EQ(countLines(env, "API_SERVER_KEY="), 1u) << env;
    // 15 is the length of "API_SERVER_KEY=", so at points to the key's first character and the key
    // runs to the end of the line.
    const std::size_t at = env.find("API_SERVER_KEY=") + 15;
    const std::string key = env.substr(at, env.find('\n', at) - at);
    const std::vector<std::string> details = run.details();
    const bool generated = std::find(details.begin(), details.end(), "running 已生成通道密钥") != details.end();
    EXPECT_EQ(generated, c.replaced);
    if (c.replaced) {
      EXPECT_EQ(key.size(), 32u);
      EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](char ch) { return isAsciiAlnum(ch); })) << key;
      EXPECT_EQ(fileMode(envPath), 0600u);
    } else {
      // A kept key means an untouched file, compared byte for byte with its comment and the other
      // settings.
      EXPECT_EQ(env, *c.env);
    }
    // Replacing the key must not cost the user the other settings in the file.
    if (c.env && c.env->find("OTHER=1") != std::string::npos) {
      EXPECT_NE(env.find("OTHER=1\n"), std::string::npos);
    }
    EXPECT_EQ(run.out.find(key), std::string::npos) << "the key is never printed";
    EXPECT_EQ(run.err.find(key), std::string::npos);
    EXPECT_EQ(run.last()["detail"], "api_server + 会话绑定已写入，密钥就绪");
  }
}

// ---- start and verify ----

// A port p whose ten-fold neighbour 10p + 5 is free as well (12345 beside 1234, say).
std::pair<int, int> freePortPair() {
  // The start depends on the process ID, so tests running side by side tend to search different
  // ranges: an ID of 12345 starts at 1100 + 345 = 1445, paired with 14455. The bound keeps the
  // larger port valid, at most 6552 * 10 + 5 = 65525. Both listeners are open at once during the
  // check and close on return, leaving the ports for the gateway and the decoy. A result of {0, 0}
  // means no pair was found.
  for (int p = 1100 + static_cast<int>(::getpid() % 4000); p < 6553; p += 7) {
    LoopbackListener low(p), high(p * 10 + 5);
    if (low.ok() && high.ok()) return {p, p * 10 + 5};
  }
  return {0, 0};
}

// A full install of the stand-in release into the home: source, deps, profile and binding.
void installUpToBinding(ScriptHome& h, const ReleaseSim& rel, int port) {
  // Called first because it sets the release variables the source step reads. A failed ASSERT here
  // returns to the caller, which then goes on.
  h.useRelease(rel);
  h.vars["VELKIN_API_PORT"] = std::to_string(port);
  const ScriptRun run = h.run({"source", "deps", "profile", "binding"});
  ASSERT_EQ(run.exit, 0) << run.out << run.err;
}

// Any HTTP reply counts, a refusal for the missing key included; the question is only whether
// something answers on the port.
bool acceptsConnections(int port) { return rawExchange(port, "GET /v1/models HTTP/1.1\r\nHost: x\r\n\r\n", false, 2000).status != 0; }

TEST(BootstrapStart, WaitsForTheGatewayOnItsOwnPortNotOneThatStartsTheSame) {
  // The pair exists because the digits of p begin those of 10p + 5. A readiness check that
  // searches a list of listeners for ":1234" as plain text would also match ":12345" and report
  // the gateway ready too early.
  const auto [port, decoyPort] = freePortPair();
  ASSERT_NE(port, 0);
  ReleaseSim rel;
  ScriptHome h;
  // Declared after the home, so it is destroyed first and the gateway is ended before the folder
  // it runs from is removed. The root's path in the command keeps it to this test's own gateway.
  ProcessesEndedOnExit gateways(h.root() + "/vendor/ridiri/.venv/bin/ridiri gateway run");
  installUpToBinding(h, rel, port);
  // The gateway takes its time, while something else listens on 10p + 5.
  ASSERT_TRUE(writeFileAtomic(joinPath(h.profile(), "gateway-sim/scenario.json"),
                              R"({"launches": [{"kind": "slow_start", "delay_ms": 2500}]})").ok());
  // Opened before the start step and kept until the test ends, so it is listening during the whole
  // 2.5 s in which the gateway is not.
  LoopbackListener decoy(decoyPort);
  ASSERT_TRUE(decoy.ok());
  const ScriptRun started = h.run({"start"}, 150s);
  ASSERT_EQ(started.exit, 0) << started.out << started.err;
  EXPECT_EQ(started.details(), (std::vector<std::string>{"running 启动网关…", "ok 127.0.0.1:" + std::to_string(port) + " 已就绪"}));
  EXPECT_TRUE(acceptsConnections(port)) << "ready means the gateway's own port listens";
  EXPECT_EQ(fileMode(h.logDir()), 0700u);
  EXPECT_TRUE(fileExists(joinPath(h.logDir(), "velkin-gateway-" + std::to_string(port) + ".log")));

  // Outside the step's process group: the step has ended, the gateway runs on.
  const ScriptRun again = h.run({"start", "verify"});
  // The start step recognises the gateway left by the earlier run and launches no second one;
  // verify then gets its answer from that same process.
  EXPECT_EQ(again.exit, 0) << again.out << again.err;
  EXPECT_EQ(again.details(), (std::vector<std::string>{"ok 网关已在运行", "ok 通道可用（HTTP 200）"}));
}

TEST(BootstrapVerify, AsksTheGatewayWithTheKeyOnStandardInput) {
  GatewaySim gateway;
  ScriptHome h;
  // curl records its arguments, then runs as itself.
  const std::string bin = joinPath(h.home(), "recording-bin");
  const std::string record = joinPath(h.home(), "curl-args");
  ASSERT_TRUE(makeDirs(bin).ok());
  // Each argument is appended on a line of its own, then exec replaces the shell with the real
  // curl, which inherits standard input and so still receives the key.
  ASSERT_TRUE(writeFileAtomic(joinPath(bin, "curl"), "#!/bin/sh\nprintf '%s\\n' \"$@\" >>'" + record + "'\nexec /usr/bin/curl \"$@\"\n", 0755).ok());
  h.vars["PATH"] = bin + ":/usr/bin:/bin";
  ASSERT_TRUE(makeDirs(h.profile()).ok());
  struct Case {
    const char* name;
    std::string env;  // the profile's .env
    int port;
    int exit;
    std::string detail;
  };
  // A wrong key shows the gateway's own 401, while 000 is what curl reports as the status when it
  // got no HTTP response at all. Without a key the step fails with its own message.
  const Case cases[] = {
      {"the gateway's key", "API_SERVER_KEY=" + gateway.key() + "\n", gateway.port(), 0, "通道可用（HTTP 200）"},
      {"another key", "API_SERVER_KEY=not-the-key-of-this-gateway\n", gateway.port(), 1, "通道返回 401"},
      {"nothing listening", "API_SERVER_KEY=" + gateway.key() + "\n", closedLoopbackPort(), 1, "通道返回 000"},
      {"no key", "OTHER=1\n", gateway.port(), 1, "缺少通道密钥（binding 步骤应已生成）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeFileAtomic(joinPath(h.profile(), ".env"), c.env).ok());
    h.vars["VELKIN_API_PORT"] = std::to_string(c.port);
    const ScriptRun run = h.run({"verify"});
    EXPECT_EQ(run.exit, c.exit);
    EXPECT_EQ(run.details(), std::vector<std::string>{(c.exit == 0 ? "ok " : "fail ") + c.detail});
  }
  const std::string args = readFile(record).bytes;
  // Guards the next check: were the recording empty, the key would be missing from it for the
  // wrong reason.
  EXPECT_NE(args.find("/v1/models"), std::string::npos) << "curl ran";
  EXPECT_EQ(args.find(gateway.key()), std::string::npos) << "the key is in no argument";
  // The first request in the journal belongs to the first case. It shows that the key did arrive,
  // though it appeared in no argument, where other users of the machine could read it in the
  // process list.
  EXPECT_EQ(gateway.journal("/v1/models").front()["headers"]["authorization"], "Bearer " + gateway.key());
}

TEST(BootstrapArguments, AnUnknownStepFailsWithStatusTwo) {
  ScriptHome h;
  const ScriptRun run = h.run({"env"});
  // Status 2 sets a wrong call apart from a step that ran and failed, which exits with 1. The
  // failure is still reported as a progress line, and nothing else is printed.
  EXPECT_EQ(run.exit, 2);
  EXPECT_EQ(run.out, "{\"step\":\"env\",\"status\":\"fail\",\"detail\":\"未知步骤\"}\n");
}

}  // namespace
}  // namespace velkin
