// Discovery of the installed distributions and of a distribution's home, and the WSL value checks.
#include "platform/wsl_env.h"
#include "support/fake_wsl_host.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Feeds a FakeWslHost raw listing bytes, a process result or a table of homes, and checks what the
// discovery functions make of them. A failed listing comes out of listDistros as an error and out
// of detectWSLEnv as an unavailable environment with a message. Home lookups are also counted
// through runs(), which shows when bash was started and when a cached or refused answer spared it.
// Default paths and value checks need no host and are tabled directly.
TEST(WslEnv, ListingDecodesUtf16AndSkipsNotices) {
  FakeWslHost wsl;
  wsl.setListing(utf16le("Ubuntu\r\n\r\n  Debian  \r\n", true));
  auto names = listDistros(wsl);
  ASSERT_TRUE(names.ok()) << names.error();
  EXPECT_EQ(*names, (std::vector<std::string>{"Ubuntu", "Debian"}));

  // A notice arrives as an ordinary line, so it must not be taken for a distribution name. With no
  // name left, distros is written as JSON null, not as an empty array.
  wsl.setListing(utf16le("Windows Subsystem for Linux has no installed distributions.\r\n"));
  WSLEnv env = detectWSLEnv(wsl, "Ubuntu");
  EXPECT_FALSE(env.available);
  EXPECT_EQ(env.error, "没有找到本机的发行版");
  EXPECT_TRUE(env.toJson()["distros"].is_null());
}

// Pins which text explains a failed listing: trimmed error output wins over standard output, and
// the exit status speaks only when both are empty.
TEST(WslEnv, ListingFailures) {
  struct Case {
    ProcessResult listing;
    std::string want;
  };
  ProcessResult timedOut;
  timedOut.started = true;
  timedOut.timedOut = true;
  ProcessResult notStarted;
  notStarted.startError = R"(start C:\Windows\System32\wsl.exe: file not found)";
  const Case cases[] = {
      {timedOut, "TIMEOUT"},
      {finishedRun(utf16le("out text"), 1, utf16le(" err text \r\n")), "err text"},
      {finishedRun(utf16le("out text\r\n"), 1, ""), "out text"},
      {finishedRun("", 5, ""), "exit status 5"},
      {notStarted, notStarted.startError},
  };
  for (const auto& c : cases) {
    FakeWslHost wsl;
    wsl.setListingResult(c.listing);
    auto names = listDistros(wsl);
    ASSERT_FALSE(names.ok());
    EXPECT_EQ(names.error(), c.want);
  }
  FakeWslHost wsl;
  wsl.setListingResult(notStarted);
  const WSLEnv env = detectWSLEnv(wsl, "Ubuntu");
  EXPECT_FALSE(env.available);
  // The short form of the error: what follows its last path separator.
  EXPECT_EQ(env.error, "调用 wsl.exe 失败：wsl.exe: file not found");
}

// The configured name matches a listed one whatever its case. current keeps the caller's spelling,
// while suggested takes the listed one: "ubuntu-22.04" gives "Ubuntu-22.04".
TEST(WslEnv, CurrentSuggestedAndDefault) {
  FakeWslHost wsl;
  wsl.setListing(utf16le("Debian\r\nUbuntu-22.04\r\n"));
  WSLEnv env = detectWSLEnv(wsl, "ubuntu-22.04");
  EXPECT_TRUE(env.available);
  EXPECT_TRUE(env.currentOK);
  EXPECT_EQ(env.suggested, "Ubuntu-22.04");
  EXPECT_EQ(env.defaultName, "Debian");
  EXPECT_EQ(env.toJson().dump(),
            R"({"available":true,"distros":["Debian","Ubuntu-22.04"],"current":"ubuntu-22.04","current_ok":true,)"
            R"("suggested":"Ubuntu-22.04","default":"Debian","error":""})");

  // Without a match, the suggestion falls back to the first listed name.
  wsl.setListing(utf16le("Debian\r\nArch\r\n"));
  env = detectWSLEnv(wsl, "Ubuntu");
  EXPECT_FALSE(env.currentOK);
  EXPECT_EQ(env.suggested, "Debian");
}

TEST(WslEnv, HomeIsValidatedAndOnlySuccessIsCached) {
  FakeWslHost wsl;
  wsl.homes["Ubuntu"] = "/home/ann/";
  // The name is trimmed before the lookup, so " Ubuntu " and "Ubuntu" share one cache entry. The
  // trailing slash of the home is dropped.
  EXPECT_EQ(detectWSLHome(wsl, " Ubuntu "), "/home/ann");
  EXPECT_EQ(detectWSLHome(wsl, "Ubuntu"), "/home/ann");
  ASSERT_EQ(wsl.runs().size(), 1u);  // the second answer came from the cache
  // bash -s reads its script from standard input, so the quotes and $HOME need no escaping on a
  // command line.
  EXPECT_EQ(wsl.runs()[0].argv, (std::vector<std::string>{"bash", "-s"}));
  EXPECT_EQ(wsl.runs()[0].input, "printf %s \"$HOME\"");

  // Unusable homes are not accepted, and a failure is asked again next time.
  for (const char* bad : {"/", "relative/home", "/home/../etc", "/home/a b", "/home/a/\n/"}) {
    // A new host for each value starts the run count at zero, so 2 means that both calls ran bash.
    FakeWslHost other;
    other.homes["Debian"] = bad;
    EXPECT_EQ(detectWSLHome(other, "Debian"), "") << bad;
    EXPECT_EQ(detectWSLHome(other, "Debian"), "") << bad;
    EXPECT_EQ(other.runs().size(), 2u) << bad;
  }
  // A name that fails the check never reaches WSL.
  FakeWslHost untouched;
  EXPECT_EQ(detectWSLHome(untouched, "-d x"), "");
  EXPECT_EQ(detectWSLHome(untouched, "  "), "");
  EXPECT_TRUE(untouched.runs().empty());
}

TEST(WslEnv, DefaultPathsAndParents) {
  const DefaultPaths ann = resolveDefaultPathsForHome(" /home/ann/ ");
  EXPECT_EQ(ann.root, "/home/ann/velkin-v051");
  EXPECT_EQ(ann.profile, "/home/ann/.velkin-rc1");
  EXPECT_EQ(ann.dayRoot, "/home/ann/.velkin-day");
  for (const char* unusable : {"", "/", "home/ann", "/home/../x", "/home/ann/ /"}) {
    EXPECT_EQ(resolveDefaultPathsForHome(unusable).root, "/root/velkin-v051") << unusable;
  }

  struct Case {
    const char* in;
    const char* want;
  };
  // Blanks and trailing slashes go first: " /a/b// " becomes /a/b, whose parent is /a. Where the
  // parent would be the bare root, or there is none, the answer is /root.
  const Case cases[] = {{"/root/.velkin-rc1", "/root"}, {"/home/ann/p/", "/home/ann"}, {"/x", "/root"},
                        {"", "/root"},                 {"/", "/root"},                {"noslash", "/root"},
                        {" /a/b// ", "/a"}};
  for (const auto& c : cases) EXPECT_EQ(posixParent(c.in), c.want) << c.in;
}

TEST(WslEnv, ValueChecks) {
  struct Case {
    const char* value;
    bool ok;
  };
  const Case distros[] = {{"Ubuntu", true},          {"Ubuntu-22.04", true},   {"my distro_1.x", true},
                          {" Debian ", true},        {"-Ubuntu", false},       {"", false},
                          {"Ubuntu;rm", false},      {"发行版", false},        {"a$b", false}};
  for (const auto& c : distros) EXPECT_EQ(validateWSLDistro(c.value).ok(), c.ok) << c.value;
  // The limit is 64 characters: one letter plus 63 passes, one plus 64 does not.
  EXPECT_TRUE(validateWSLDistro("a" + std::string(63, 'b')).ok());
  EXPECT_FALSE(validateWSLDistro("a" + std::string(64, 'b')).ok());
  EXPECT_EQ(validateWSLDistro("-x").error(), "发行版名称格式无效");

  // Outer blanks and one trailing slash are tolerated, but the root itself, an inner double slash
  // and a ".." part are refused.
  const Case paths[] = {{"/root/velkin-v051", true}, {"/root/velkin-v051/", true}, {" /opt/x ", true},
                        {"/", false},                {"root/x", false},            {"/a//b", false},
                        {"/a/../b", false},          {"/a b", false},              {"", false},
                        {"/a;b", false}};
  for (const auto& c : paths) EXPECT_EQ(validateWSLPosixPath(c.value).ok(), c.ok) << c.value;
  EXPECT_EQ(validateWSLPosixPath("/").error(), "本机路径必须是干净的绝对路径（如 /root/velkin-v051）");
}

}  // namespace
}  // namespace velkin
