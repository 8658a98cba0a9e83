// The diagnostics archive on a backend laid out by sim/layout: its entries in order, every secret
// masked, the same-second replacement, and the route.
#include "conversation/diagnostics/diagnostics_archive.h"
#include "common/files.h"
#include "support/desktop_fixture.h"
#include "support/recording_supervisor.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <mutex>

namespace velkin {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Returns the entries in archive index order as a vector of pairs, so a test can check the order
// as well as the contents. An archive that cannot be opened gives an empty list, which then shows
// up as a mismatch in the caller's comparison.
Entries readArchive(const std::string& path) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (archive == nullptr) return {};
  Entries entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    // The size in the entry's stat is the uncompressed one, so a buffer of that length takes the
    // whole text in one read.
    std::string text(st.size, '\0');
    zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    // An entry that cannot be opened stays in the list with a text of NUL characters, so names and
    // counts remain right and only the content checks fail.
    if (f != nullptr) {
      zip_fread(f, text.data(), st.size);
      zip_fclose(f);
    }
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
    entries.emplace_back(st.name, text);
  }
  zip_close(archive);
  return entries;
}

class DiagnosticsTest : public ::testing::Test {
 protected:
  // Plants known secrets in the places the export draws from before a test body runs. A failed
  // ASSERT here keeps the test body from running at all.
  void SetUp() override {
    const std::string profile = s.backend()["profile"].get<std::string>();
    // The added lines are indented by two spaces, so platforms becomes a member of whichever
    // top-level block the laid-out config.yaml ends with.
    const std::string yaml = readFile(joinPath(profile, "config.yaml")).bytes;
    ASSERT_TRUE(writeFileAtomic(joinPath(profile, "config.yaml"),
                                yaml + "  platforms:\n    telegram:\n      enabled: true\n"
                                       "      token: 777000:TelegramSecretToken\n"
                                       "    qqbot:\n      extra:\n        client_secret: qq-client-secret-1\n")
                    .ok());
    // One line for each treatment of a log: a token inside a URL, a request whose whole line has
    // to go, and a line that must pass unchanged.
    ASSERT_TRUE(writeFileAtomic(joinPath(s.appDir(), "gateway.log"),
                                "2026-12-14 09:00:00,1 INFO tg: GET https://api.telegram.org/bot777000:TelegramSecretToken/getUpdates\n"
                                "2026-12-14 09:00:01,1 INFO http: POST /api/v05/intimacy/adult/turn 200\n"
                                "plain line\n")
                    .ok());
    ASSERT_TRUE(writeFileAtomic(joinPath(s.appDir(), "desktop.log"), "started\n").ok());
    // The gateway key is taken from the laid-out file, so the masking test can look for the real
    // value and not a copy of it.
    env = readFile(joinPath(profile, ".env")).bytes;
  }

  // The supervisor, the mutex and the list stand before the server because the server points to
  // them. Members are destroyed in reverse, so the server goes first and its callback never sees a
  // dead list.
  RecordingSupervisor sup;
  std::mutex openedMu;
  std::vector<std::string> opened;
  DesktopServer s{{.sup = &sup,
                   .layOutBackend = true,
                   .openFolder = [this](const std::string& dir) {
                     // Pairs with the lock in the route test, so the list may be filled from
                     // whichever thread serves the request.
                     std::lock_guard lock(openedMu);
                     opened.push_back(dir);
                   },
                   .hiddenStart = true}};
  std::string env;
};

TEST_F(DiagnosticsTest, EntriesInOrderWithEverySecretMasked) {
  // One fixed moment serves both exports: the archive name is derived from it, so the test can
  // work out the expected path and make the second export hit the same name.
  const auto at = std::chrono::system_clock::now();
  const Result<std::string> path = buildDiagnostics(s.desk(), at);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, diagnosticsArchivePath(s.appDir(), at));
  const Entries entries = readArchive(*path);
  std::vector<std::string> names;
  for (const auto& [name, text] : entries) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"summary.json", "config.yaml", "tavik.json", "env.redacted.txt",
                                             "identity.json", "runtime-status.json", "desktop.log", "gateway.log",
                                             "README.txt"}));

  // Takes the value on the first line of .env. With "API_SERVER_KEY=abc" and a newline, '=' is at
  // 14 and the newline at 18, so the value starts at 15 and has 18 - 14 - 1 = 3 characters. The
  // key must therefore be the first entry.
  const std::string gatewayKey = env.substr(env.find('=') + 1, env.find('\n') - env.find('=') - 1);
  for (const auto& [name, text] : entries) {
    for (const std::string& secret : {std::string("TelegramSecretToken"), std::string("qq-client-secret-1"), gatewayKey}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << name << " holds " << secret;
    }
  }
  // The order is already checked, so a map will do from here. A missing name makes at() throw,
  // which fails the test.
  const std::map<std::string, std::string> byName(entries.begin(), entries.end());
  // The mask gives the length of the whole value: 6 digits, a colon and 19 letters make 26. The
  // indentation stays, so the file keeps its structure.
  EXPECT_NE(byName.at("config.yaml").find("      token: <redacted len=26>"), std::string::npos);
  EXPECT_EQ(byName.at("env.redacted.txt"), "API_SERVER_KEY=<redacted>\n");
  // In the URL the number before the colon goes together with the token, while "bot" and the rest
  // of the path stay. The second line is replaced whole, timestamp included, and the final newline
  // is dropped.
  EXPECT_EQ(byName.at("gateway.log"),
            "2026-12-14 09:00:00,1 INFO tg: GET https://api.telegram.org/bot<redacted>/getUpdates\n"
            "[REDACTED_SENSITIVE_INTIMACY_LOG]\nplain line");
  EXPECT_EQ(byName.at("desktop.log"), "started");
  EXPECT_TRUE(byName.at("README.txt").starts_with("velkin 诊断包\n==============\n\n"));
  EXPECT_NE(byName.at("README.txt").find("  summary.json          版本、路径"), std::string::npos);

  const Json summary = Json::parse(byName.at("summary.json"));
  EXPECT_EQ(summary["app"]["os"], "linux/amd64");
  EXPECT_EQ(summary["app"]["hidden"], true);
  EXPECT_EQ(summary["app"]["version"], "0.8.0");
  EXPECT_EQ(summary["paths"]["appdata"], s.appDir());
  EXPECT_EQ(summary["session"]["id"], "velkin-desktop");
  EXPECT_EQ(summary["session"]["messages"], 4);
  // The preview must be absent altogether, while last_text below keeps its place with an empty
  // value.
  EXPECT_FALSE(summary["session"].contains("preview"));
  EXPECT_EQ(summary["snapshot"]["memory"]["last_text"], "") << "no conversation text";
  EXPECT_TRUE(summary["snapshot"].contains("modules"));
  const Json identity = Json::parse(byName.at("identity.json"));
  EXPECT_FALSE(identity.contains("soul_preview"));
  EXPECT_FALSE(identity.contains("soul_content"));

  // A second export within the same second replaces the first.
  ASSERT_TRUE(writeFileAtomic(joinPath(s.appDir(), "panic.log"), "PANIC in x: boom\n").ok());
  const Result<std::string> again = buildDiagnostics(s.desk(), at);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *path);
  // Nine entries before, so ten now. Entries left over from the first archive could push the count
  // higher.
  EXPECT_EQ(readArchive(*again).size(), entries.size() + 1) << "now with panic.log";
}

TEST_F(DiagnosticsTest, RouteAnswersAndShowsTheFolderOrReportsTheFailure) {
  const RawResponse r = s.request("POST", "/api/diagnose");
  ASSERT_EQ(r.status, 200);
  const Json reply = Json::parse(r.body);
  EXPECT_EQ(reply["ok"], true) << reply;
  // The reply's name has to be the last component of its path, so the two cannot drift apart.
  EXPECT_EQ(reply["name"], baseName(reply["path"]));
  EXPECT_GT(reply["size"].get<long long>(), 0);
  {
    std::lock_guard lock(openedMu);
    // Comparing the whole list also shows that the folder was opened exactly once.
    EXPECT_EQ(opened, std::vector<std::string>{s.appDir()});
  }
  EXPECT_EQ(s.request("GET", "/api/diagnose").status, 405);

  // A folder where the archive should go makes the export fail.
  const auto at = std::chrono::system_clock::now() + std::chrono::hours(1);
  // Builds a folder under the archive's own name, an hour ahead so that it cannot meet the archive
  // the route has just written. The child x keeps it from being removed as an empty directory to
  // make room.
  ASSERT_TRUE(makeDirs(joinPath(diagnosticsArchivePath(s.appDir(), at), "x")).ok());
  EXPECT_FALSE(buildDiagnostics(s.desk(), at).ok());
}

}  // namespace
}  // namespace velkin
