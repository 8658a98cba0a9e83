// The pure path conversions, the decoding of wsl.exe output and this machine's file share.
#include "common/config.h"
#include "common/files.h"
#include "platform/wsl_paths.h"
#include "platform/wsl_share.h"
#include "support/fake_wsl_host.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

namespace velkin {
namespace {

// Tables the conversions between POSIX, Windows and UNC spellings and the decoding of output
// bytes, then moves on to the share functions built around such paths. A path in this machine's
// distribution stays a POSIX path that can be opened directly, while one in another distribution
// takes the UNC form, which names no file here. The share tests check both that choice and what
// exists, read and write do with each kind of path.
TEST(WslPaths, UncFormOfDistributionPaths) {
  struct Case {
    const char* distro;
    const char* path;
    const char* want;
  };
  const Case cases[] = {
      {"Ubuntu", "/root/.velkin-rc1", R"(\\wsl.localhost\Ubuntu\root\.velkin-rc1)"},
      {"Ubuntu-22.04", "/home/ann/p/tavik/config.json", R"(\\wsl.localhost\Ubuntu-22.04\home\ann\p\tavik\config.json)"},
      {"Debian", "relative/x", R"(\\wsl.localhost\Debian\relative\x)"},
      // A path that already carries a Windows volume is only cleaned.
      {"Ubuntu", R"(C:\Users\x\..\y\.\a.json)", R"(C:\Users\y\a.json)"},
      {"Ubuntu", "c:/data//velkin/", R"(c:\data\velkin)"},
      {"Ubuntu", R"(\\server\share\x\..\y)", R"(\\server\share\y)"},
      {"Ubuntu", R"(\\wsl.localhost\Other\root\p)", R"(\\wsl.localhost\Other\root\p)"},
  };
  for (const auto& c : cases) EXPECT_EQ(uncPath(c.distro, c.path), c.want) << c.path;
}

// A ".." cannot climb above a root, so C:\..\..\x ends as C:\x. A relative path has no such floor:
// in a\..\..\b the first ".." cancels a and the second stays, giving ..\b.
TEST(WslPaths, WindowsCleaningKeepsTheVolume) {
  EXPECT_EQ(cleanWindowsPath(R"(C:\..\..\x)"), R"(C:\x)");
  EXPECT_EQ(cleanWindowsPath(R"(C:\)"), R"(C:\)");
  EXPECT_EQ(cleanWindowsPath("C:"), "C:");
  EXPECT_EQ(cleanWindowsPath(R"(a\..\..\b)"), R"(..\b)");
  EXPECT_EQ(cleanPosixPath("/a//b/./c/../d/"), "/a/b/d");
  EXPECT_EQ(cleanPosixPath("/../x"), "/x");
  EXPECT_EQ(cleanPosixPath(""), ".");
}

// A drive becomes its lower-case letter under /mnt, and a bare "D:" gains a slash. Input that
// starts with "/" is returned untouched, because a backslash is a legal character in a POSIX file
// name.
TEST(WslPaths, WslFormOfWindowsPaths) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {R"(C:\Users\x\a.sh)", "/mnt/c/Users/x/a.sh"},
      {"D:", "/mnt/d/"},
      {"C:", "/mnt/c/"},
      {R"(e:\)", "/mnt/e/"},
      {R"(\\server\share\x)", "//server/share/x"},
      {"/home/ann/a b/gateway.sh", "/home/ann/a b/gateway.sh"},
      {R"(/already\posix)", R"(/already\posix)"},
      {R"(rel\dir)", "rel/dir"},
  };
  for (const auto& c : cases) EXPECT_EQ(wslPath(c.in), c.want) << c.in;
}

TEST(WslPaths, OutputDecoding) {
  struct Case {
    std::string bytes;
    std::string want;
  };
  // Without a mark, an even length with a 0 in the second or last byte means UTF-16LE. So "xy\0\0"
  // is read as the units 0x7978 and 0x0000, and the NUL is dropped.
  const Case cases[] = {
      {"", ""},
      {utf16le("Ubuntu\r\nDebian\r\n"), "Ubuntu\r\nDebian\r\n"},
      {utf16le("Ubuntu\r\n", true), "Ubuntu\r\n"},
      {utf16le("发行版 😀", true), "发行版 😀"},  // no 0 byte: only the mark tells
      // An unpaired surrogate becomes the replacement character.
      {std::string("\x3D\xD8\x41\x00", 4), "\xEF\xBF\xBD" "A"},
      {"\xEF\xBB\xBFhello", "hello"},
      {std::string("a\0b\0c", 5), "abc"},  // odd length: UTF-8 with NULs removed
      {"plain utf-8 ü\n", "plain utf-8 ü\n"},
      {std::string("x\0y\0", 4), "xy"},          // 0 second byte: UTF-16LE without a mark
      {std::string("xy\0\0", 4), "\u7978"},      // 0 last byte: UTF-16LE too
  };
  for (const auto& c : cases) EXPECT_EQ(cleanWSLOutputBytes(c.bytes), c.want);
  // Local output is UTF-8 whatever its shape.
  EXPECT_EQ(cleanUTF8OutputBytes(std::string("ab\0\0", 4)), "ab");
}

TEST(WslShare, ThisMachinesDistributionIsThePathItself) {
  // ID decides over NAME, loses its quotes and gets a capital first letter; ID_LIKE is not
  // mistaken for it. Without an ID the name is "Linux".
  EXPECT_EQ(distroNameFromOsRelease("NAME=\"Debian GNU/Linux\"\nID=debian\n"), "Debian");
  EXPECT_EQ(distroNameFromOsRelease("ID=\"ubuntu\"\nID_LIKE=debian\n"), "Ubuntu");
  EXPECT_EQ(distroNameFromOsRelease("NAME=x\n"), "Linux");

  // The first argument is the local name and the second the wanted one. They are compared without
  // case, and an empty wanted name means the local distribution.
  EXPECT_EQ(sharePathFor("Debian", "debian", "/root/p"), "/root/p");
  EXPECT_EQ(sharePathFor("Debian", "", "root/p"), "/root/p");
  EXPECT_EQ(sharePathFor("Debian", "Ubuntu", "/root/p"), R"(\\wsl.localhost\Ubuntu\root\p)");
  EXPECT_EQ(sharePathFor("Debian", "Debian", R"(C:\p\.\x)"), R"(C:\p\x)");
}

TEST(WslShare, PathsWithAWindowsVolumeNameNoFileHere) {
  TempDir dir;
  // On Linux a name such as C:\velkin\p.json is a valid relative file name, so a careless write
  // would land in the working folder. Moving into the temporary folder makes that visible. getcwd
  // allocates the buffer here, hence the free below.
  char* previous = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  for (const std::string path : {R"(C:\velkin\p.json)", R"(\\wsl.localhost\Other\root\p.json)", "relative.json"}) {
    EXPECT_FALSE(shareExists(path)) << path;
    EXPECT_EQ(shareRead(path).state, ReadState::missing) << path;
    EXPECT_FALSE(shareWrite(path, "{}").ok()) << path;
  }
  // Nothing was created in the working folder under such a name.
  EXPECT_FALSE(fileExists(joinPath(dir.path(), R"(C:\velkin\p.json)")));
  EXPECT_FALSE(fileExists(joinPath(dir.path(), "relative.json")));
  // The working folder belongs to the whole process, so it is put back for whatever runs next.
  ASSERT_EQ(::chdir(previous), 0);
  std::free(previous);

  const std::string real = joinPath(dir.path(), "p.json");
  ASSERT_TRUE(shareWrite(real, "{\"a\":1}").ok());
  EXPECT_TRUE(shareExists(real));
  EXPECT_EQ(shareRead(real).bytes, "{\"a\":1}");
}

TEST(WslShare, TheProfileThroughTheShare) {
  Config cfg;
  cfg.distro = thisDistroName();
  cfg.profile = "/home/ann/.velkin-rc1";
  EXPECT_EQ(uncProfile(cfg), "/home/ann/.velkin-rc1");
  cfg.distro = "NoSuchDistro";
  EXPECT_EQ(uncProfile(cfg), R"(\\wsl.localhost\NoSuchDistro\home\ann\.velkin-rc1)");
  cfg.profile = R"(D:\profiles\.\p)";
  EXPECT_EQ(uncProfile(cfg), R"(D:\profiles\p)");
  // With a fake host, "Ubuntu" must give the UNC form even when the tests run on an Ubuntu
  // machine.
  FakeWslHost wsl;
  cfg.distro = "Ubuntu";
  cfg.profile = "/root/p";
  EXPECT_EQ(uncProfile(wsl, cfg), R"(\\wsl.localhost\Ubuntu\root\p)");
}

}  // namespace
}  // namespace velkin
