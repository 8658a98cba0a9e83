// The self-updater's pure rules: versions, addresses, checksums, file locations, progress and
// the apply script.
#include "common/tokens.h"
#include "lifecycle/update_rules.h"
#include "platform/instance_lock.h"
#include "platform/process.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// Missing parts count as zero and a part ends at its first non-digit: "1.2+x" equals "1.2.0", and
// "1.2a.3" still reads the 3 after the "a". A part without leading digits is zero, which puts
// "x1.0" below "0.0.1". The twenty-digit number is larger than a 64-bit integer holds and must
// still compare as the higher version.
TEST(UpdateRules, VersionsCompareByNumericParts) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  const Case cases[] = {
      {"v0.8.1", "0.8.0", 1},     {"0.8.0-beta", "0.8.0", 0}, {"v0.8", "0.8.0", 0},  {"0.10.0", "0.9.9", 1},
      {"V1", "0.8.0", 1},         {"1.2+x", "1.2.0", 0},      {"0.7.9", "0.8.0", -1}, {" v1.0 build", "1", 0},
      {"vV2", "1.9", 1},          {"x1.0", "0.0.1", -1},      {"1.2a.3", "1.2.3", 0}, {"", "0", 0},
      {"99999999999999999999", "1", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(versionCompare(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, otherwise the answer would depend on which side
    // the installed version is passed.
    EXPECT_EQ(versionCompare(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
  // The "-rc1" suffix neither adds a fourth part nor changes the 2.
  EXPECT_EQ(splitVersion("v0.10.2-rc1"), (std::vector<std::int64_t>{0, 10, 2}));
}

TEST(UpdateRules, OnlyHttpsOrTheLoopbackMayBeFetched) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/latest.json", true}, {"http://127.0.0.1:8080/latest.json", true},
      {"http://localhost/a/latest.json", true},  {"http://localhost:1/x", true},
      {"http://127.0.0.1/", true},
      {"http://127.0.0.1:", true},   {"http://example.com/latest.json", false},
      {"http://127.0.0.10/x.json", false},       {"http://localhost.evil/x", false},
      {"HTTP://127.0.0.1:80/x", false},          {"ftp://127.0.0.1:21/x", false},
      {"https:/x", false},
      // The host is where the transfer connects, not what the address starts with.
      {"http://127.0.0.1:1@example.com/installer", false},
      {"http://localhost:80@127.0.0.2:8080/x", false},
      {"http://user@127.0.0.1/x", false},
      {"http://127.0.0.1\\@example.com/x", false},
      {"http://127.0.0.1:8080.example.com/x", false},
      {"http://127.0.0.1:123456/x", false},
      {"http://localhost?from=x@example.com", true},
      {"http://127.0.0.1#@example.com", true},
  };
  for (const Case& c : cases) EXPECT_EQ(isAllowedRemoteUpdateURL(c.url), c.allowed) << c.url;
}

TEST(UpdateRules, Sha256MustBeSixtyFourHexDigits) {
  const std::string ok(64, 'a');
  EXPECT_TRUE(isValidSHA256Hex(ok));
  EXPECT_TRUE(isValidSHA256Hex(std::string(32, 'F') + std::string(32, '0')));
  EXPECT_FALSE(isValidSHA256Hex(ok.substr(1)));
  EXPECT_FALSE(isValidSHA256Hex(ok + "a"));
  EXPECT_FALSE(isValidSHA256Hex(std::string(63, 'a') + "g"));
  // This text is 64 characters long, so it is refused for its blank and not for its length;
  // nothing is trimmed first.
  EXPECT_FALSE(isValidSHA256Hex(" " + ok.substr(1)));
  EXPECT_FALSE(isValidSHA256Hex(""));
}

TEST(UpdateRules, FileLocationsKeepTheirForm) {
  struct Case {
    const char* location;
    const char* path;
  };
  const Case cases[] = {
      {"file:///C:/Users/a/latest.json", "C:\\Users\\a\\latest.json"},
      {"file://C:/x/latest.json", "C:\\x\\latest.json"},
      {"C:/a/b.exe", "C:\\a\\b.exe"},
      {"file:///a/b", "/a/b"},
      {"file:///srv/update/latest.json", "/srv/update/latest.json"},
      {"/opt/velkin/latest.json", "/opt/velkin/latest.json"},
      {"latest.json", "latest.json"},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanWinPath(c.location), c.path) << c.location;
}

TEST(UpdateRules, ProgressStopsShortOfOneHundredUntilChecked) {
  const std::int64_t total = 10000000;
  int last = -1;
  // The steps of 262144 end at 9961472, short of the total, so the finished download needs its own
  // check after the loop.
  for (std::int64_t done = 0; done <= total; done += 262144) {
    const int p = downloadProgress(done, total);
    // Progress may repeat a value but must not go back from one step to the next.
    EXPECT_GE(p, last);
    EXPECT_LE(p, 99);
    last = p;
  }
  EXPECT_EQ(downloadProgress(total, total), 99);
  EXPECT_EQ(downloadProgress(total / 2, total), 50);
  EXPECT_EQ(downloadProgress(5000000, -1), 0);  // no length given
  // A total of zero must give 0 and not a division by zero.
  EXPECT_EQ(downloadProgress(5000000, 0), 0);
}

TEST(UpdateRules, ManifestDecodingDropsAByteOrderMark) {
  // The key is spelled "Version" and is still expected in m->version, so the case of a key does
  // not matter.
  const std::string doc = R"({"Version":"v0.8.1","url":"https://x/y","sha256":"ab","notes":"n","mandatory":true,"size":12})";
  for (const std::string& bytes : {doc, "\xEF\xBB\xBF" + doc}) {
    const Result<UpdateManifest> m = decodeManifest(bytes);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->version, "v0.8.1");
    EXPECT_TRUE(m->mandatory);
    EXPECT_EQ(m->size, 12);
  }
  // An empty body, a wrong top-level type, an unfinished object, a number as the version and text
  // after the object all give the same error.
  for (const char* bad : {"", "[]", "{", R"({"version":1})", "{} x"}) {
    const Result<UpdateManifest> m = decodeManifest(bad);
    ASSERT_FALSE(m.ok()) << bad;
    EXPECT_EQ(m.error(), kManifestNotJSON);
  }
}

TEST(UpdateRules, StreamedDigestEqualsTheWholeOne) {
  // The 600000 bytes go in as pieces of 262144 and 337856, so the digest must not depend on where
  // the data was split.
  const std::string bytes(600000, 'q');
  Sha256Stream h;
  h.update(std::string_view(bytes).substr(0, 262144));
  h.update(std::string_view(bytes).substr(262144));
  EXPECT_EQ(hexEncode(h.finish()), hexEncode(sha256(bytes)));
  // Each sum is cut to its first twelve characters and keeps the case it came in.
  EXPECT_EQ(checksumMismatchText("ABCDEF0123456789", "0123456789abcdef"), "校验失败：期望 ABCDEF012345…，实际 0123456789ab…");
}

// The script runs through sh with paths that hold a quote, a blank and "$". While the desktop
// that started it holds its app-data folder, it waits (the flock waiter shows up, nothing has
// run); once the folder is free the installer gets its silent-setup arguments, the log its
// output, the program starts and the script goes.
TEST(UpdateRules, TheApplyScriptWaitsForTheOldDesktopAndQuotesEveryPath) {
  TempDir dir;
  const std::string odd = dir.path() + "/it's a $HOME dir";
  // Inside single quotes the shell leaves "$HOME" alone. The sequence '\'' closes the quotes, adds
  // one literal quote and opens them again, which gives the same folder name as odd.
  ASSERT_EQ(std::system(("mkdir -p '" + dir.path() + "/it'\\''s a $HOME dir'").c_str()), 0);
  const std::string installer = odd + "/velkin-update-1";
  const std::string program = odd + "/velkin $x";
  const std::string script = odd + "/apply-update.sh";
  const std::string log = odd + "/update-install.log";
  {
    std::ofstream(installer) << "#!/bin/sh\nfor a in \"$@\"; do echo \"arg:$a\"; done\n";
    std::ofstream(program) << "#!/bin/sh\necho started > \"$(dirname \"$0\")/started\"\n";
  }
  // The "*" stands outside the quotes so that the shell expands it; it covers both the installer
  // and "velkin $x".
  ASSERT_EQ(std::system(("chmod +x '" + dir.path() + "/it'\\''s a $HOME dir'/velkin*").c_str()), 0);
  InstanceLock oldDesktop(odd);
  ASSERT_TRUE(oldDesktop.tryAcquire());
  const std::string text = applyUpdateScript(
      {.installer = installer, .logPath = log, .program = program, .script = script, .lockFile = oldDesktop.lockPath()});
  EXPECT_TRUE(text.starts_with("# ")) << text;
  { std::ofstream(script) << text; }
  auto run = ChildProcess::start({"sh", script});
  ASSERT_TRUE(run.ok()) << run.error();

  // The waiter is recognised by the lock path on its command line. Without this wait the next
  // check could pass merely because the script had not got that far yet.
  ASSERT_TRUE(waitFor([&] { return !processesWithCommandLine(oldDesktop.lockPath()).empty(); }, 20s));
  EXPECT_FALSE(std::ifstream(log).good()) << "the installer ran while the old desktop held the folder";
  oldDesktop.releaseSingleton();

  // The log is read only after the script has ended, when the installer's output is complete.
  EXPECT_TRUE(run.value()->waitExit(std::chrono::steady_clock::now() + 20s));
  std::ifstream in(log);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "arg:/SILENT\narg:--silent-setup\narg:/SUPPRESSMSGBOXES\narg:/NORESTART\narg:/LOG=" + log + "\n");
  // The program may still be starting when the script has already ended, so its file is polled
  // for.
  EXPECT_TRUE(waitFor([&] { return std::ifstream(odd + "/started").good(); }, 20s));
  EXPECT_FALSE(std::ifstream(script).good());
}

}  // namespace
}  // namespace velkin
