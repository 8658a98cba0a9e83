// The backups' pure rules: Windows paths in WSL form, member names, the roots a restore may
// write into, the listings' refusals, how much a restore may write, and restorable names.
#include "lifecycle/backup_rules.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Checks the rules that decide whether a backup archive may be restored, on plain strings and
// numbers, without an archive or a disk. The rules cover the path of the archive, the names and
// kinds of its members, the roots they may lie in, their total size and the archive's own name.
// Each test runs a table of inputs against exact results. An empty string in the expected column
// means no refusal for the checks that give a reason, but no usable result for the path and name
// conversions.
TEST(BackupRules, WindowsPathsTakeTheirMountForm) {
  struct Case {
    const char* path;
    const char* want;
  };
  // The drive letter becomes lower case and both kinds of slash are taken. Dot parts are resolved:
  // in C:\a\.\b\..\c the "." is dropped and ".." removes b, which leaves a/c. A bare drive, a
  // network share and a relative path have no mount form and give "", while an absolute Linux path
  // passes unchanged.
  const Case cases[] = {
      {R"(C:\Users\a\x.tar.gz)", "/mnt/c/Users/a/x.tar.gz"},
      {"D:/velkin/backups/b.tar.gz", "/mnt/d/velkin/backups/b.tar.gz"},
      {R"(C:\a\.\b\..\c)", "/mnt/c/a/c"},
      {"C:", ""},
      {R"(\\server\share\x.tar.gz)", ""},
      {"relative\\x.tar.gz", ""},
      {"", ""},
      {"/home/u/.local/share/velkin/backups/x.tar.gz", "/home/u/.local/share/velkin/backups/x.tar.gz"},
  };
  for (const Case& c : cases) EXPECT_EQ(winPathToWSL(c.path), c.want) << c.path;
}

TEST(BackupRules, UnsafeMemberNamesAreNamed) {
  struct Case {
    const char* member;
    const char* reason;
  };
  // Only a whole path part equal to ".." counts as climbing out, so "..hidden" is accepted. A
  // backslash separates parts just as a slash does. A drive needs a letter before the colon, so
  // "1:/x" is an ordinary name.
  const Case cases[] = {
      {"home/u/.velkin-rc1/memory.db", ""},
      {"home/u/..hidden/x", ""},
      {"/etc/passwd", "包含绝对路径成员 /etc/passwd"},
      {"\\etc\\passwd", "包含绝对路径成员 \\etc\\passwd"},
      {"C:/x", "包含 Windows 盘符路径成员 C:/x"},
      {"c:\\x", "包含 Windows 盘符路径成员 c:\\x"},
      {"../etc/passwd", "包含目录穿越成员 ../etc/passwd"},
      {"home/u/../../etc", "包含目录穿越成员 home/u/../../etc"},
      {"home\\u\\..", "包含目录穿越成员 home\\u\\.."},
      {"1:/x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(unsafeTarMemberName(c.member), c.reason) << c.member;
}

TEST(BackupRules, MembersMustLieBelowARoot) {
  struct Case {
    const char* member;
    const char* root;
    bool within;
  };
  // Archive members carry no leading slash while the root must have one, so "home/u/p" matches
  // "/home/u/p" but a root of "home/u/p" admits nothing. The match ends at a path separator, which
  // keeps out "home/u/pa" and "home/u/p-old". An empty root or "/" would admit the whole disk and
  // therefore admits nothing.
  const Case cases[] = {
      {"home/u/p", "/home/u/p", true},          {"home/u/p/", "/home/u/p", true},
      {"./home/u/p/a/b", "/home/u/p/", true},   {"home/u/p-old/a", "/home/u/p", false},
      {"home/u/pa", "/home/u/p", false},        {"home/u", "/home/u/p", false},
      {"etc/passwd", "/home/u/p", false},       {"home/u/p/a", "home/u/p", false},
      {"home/u/p/a", "", false},                {"etc/passwd", "/", false},
      {"etc/passwd", "//", false},
  };
  for (const Case& c : cases) EXPECT_EQ(memberWithinRoot(c.member, c.root), c.within) << c.member << " in " << c.root;
}

TEST(BackupRules, VerboseListingsRefuseLinksAndSpecialMembers) {
  const std::string file = "-rw-r--r-- u/u 12 2026-12-15 10:00 home/u/p/a.txt\n";
  const std::string dir = "drwxr-xr-x u/u 0 2026-12-15 10:00 home/u/p/\r\n";
  struct Case {
    std::string listing;
    const char* reason;  // "" for none
  };
  // The kind is read from the mode column: l, h, c or p in the first place, or an s or S among the
  // permission bits. The sticky t of a shared folder is allowed.
  const Case cases[] = {
      {file + dir, ""},
      {"", ""},
      {file + "lrwxrwxrwx u/u 0 2026-12-15 10:00 home/u/p/l -> /etc/shadow\n", "备份包预检未通过：包含符号链接成员，已拒绝恢复"},
      // Links are looked for before anything else.
      {"hrw-r--r-- u/u 0 2026-12-15 10:00 home/u/p/h link to home/u/p/a.txt\n"
       "lrwxrwxrwx u/u 0 2026-12-15 10:00 home/u/p/l -> x\n",
       "备份包预检未通过：包含符号链接成员，已拒绝恢复"},
      {file + "hrw-r--r-- u/u 0 2026-12-15 10:00 home/u/p/h link to home/u/p/a.txt\n", "备份包预检未通过：包含硬链接成员，已拒绝恢复"},
      {"crw-r--r-- root/root 1,3 2026-12-15 10:00 home/u/p/null\n", "备份包预检未通过：包含特殊文件成员，已拒绝恢复"},
      {"prw-r--r-- u/u 0 2026-12-15 10:00 home/u/p/fifo\n", "备份包预检未通过：包含特殊文件成员，已拒绝恢复"},
      {"-rwsr-xr-x root/root 8 2026-12-15 10:00 home/u/p/suid\n", "备份包预检未通过：包含特殊文件成员，已拒绝恢复"},
      {"-rwxr-Sr-x root/root 8 2026-12-15 10:00 home/u/p/sgid\n", "备份包预检未通过：包含特殊文件成员，已拒绝恢复"},
      {"drwxrwxrwt u/u 0 2026-12-15 10:00 home/u/p/tmp/\n", ""},
  };
  for (const Case& c : cases) {
    const std::optional<ListingRefusal> got = verboseListingRefusal(c.listing);
    EXPECT_EQ(got ? got->reason : "", c.reason) << c.listing;
  }
  // The link's target is given apart, in logged; the reason leaves it out. The line also shows
  // that a listing without a final newline is read.
  EXPECT_EQ(verboseListingRefusal("lrwxrwxrwx u/u 0 2026-12-15 10:00 a -> /etc/shadow")->logged, "/etc/shadow");
}

TEST(BackupRules, NameListingsRefuseTheFirstBadMember) {
  const std::string profile = "/home/u/.velkin-rc1";
  const std::string day = "/home/u/.velkin-day";
  struct Case {
    std::string listing;
    const char* reason;
  };
  // Lines may end in \r\n and blank lines are skipped. In the second listing two members are bad,
  // and the message names the earlier one, ../etc/passwd. A sibling folder that merely begins with
  // the profile's name is outside it.
  const Case cases[] = {
      {"home/u/.velkin-rc1/\nhome/u/.velkin-rc1/a\r\n\nhome/u/.velkin-day/world/x.json\n", ""},
      {"home/u/.velkin-rc1/a\n../etc/passwd\netc/x\n", "备份包预检未通过：包含目录穿越成员 ../etc/passwd，已拒绝恢复"},
      {"/etc/passwd\n", "备份包预检未通过：包含绝对路径成员 /etc/passwd，已拒绝恢复"},
      {"C:/x\n", "备份包预检未通过：包含 Windows 盘符路径成员 C:/x，已拒绝恢复"},
      {"home/u/.velkin-rc1/a\netc/passwd\n", "备份包预检未通过：包含档案目录以外的成员 etc/passwd，已拒绝恢复"},
      {"home/u/.velkin-rc1-evil/a\n", "备份包预检未通过：包含档案目录以外的成员 home/u/.velkin-rc1-evil/a，已拒绝恢复"},
  };
  for (const Case& c : cases) {
    const std::optional<ListingRefusal> got = memberListingRefusal(c.listing, profile, day);
    EXPECT_EQ(got ? got->reason : "", c.reason) << c.listing;
  }
  // Without a usable day root only the profile admits members.
  EXPECT_TRUE(memberListingRefusal("home/u/.velkin-day/x\n", profile, "relative/day").has_value());
  // A missing day root must not shut out members of the profile.
  EXPECT_FALSE(memberListingRefusal("home/u/.velkin-rc1/x\n", profile, "").has_value());
}

TEST(BackupRules, MemberSizesAddUpFromTheVerboseListing) {
  const std::string big = "-rw-r--r-- u/u 268435456 2026-12-15 10:00 home/u/p/bomb.txt\n";
  const std::string dir = "drwxr-xr-x u/u 0 2026-12-15 10:00 home/u/p/\r\n";
  struct Case {
    std::string listing;
    std::optional<std::uint64_t> total;
  };
  // Columns may be split by tabs or several blanks, and 268435456 + 12 gives 268435468. A sum that
  // overflows stays at UINT64_MAX: wrapped around, the fourth listing would come to 4 bytes and
  // pass any size check. A size that is not a plain number gives no total at all, rather than one
  // that is too small.
  const Case cases[] = {
      {"", 0},
      {dir + big, 268435456},
      {big + "\n-rw-r--r--\tu/u   12 2026-12-15 10:00 home/u/p/a b.txt\n", 268435468},
      {"-rw-r--r-- u/u 18446744073709551615 2026-12-15 10:00 a\n-rw-r--r-- u/u 5 2026-12-15 10:00 b\n", UINT64_MAX},
      {"-rw-r--r-- u/u 12k 2026-12-15 10:00 a\n", std::nullopt},
      {"-rw-r--r-- u/u -1 2026-12-15 10:00 a\n", std::nullopt},
      {big + "-rw-r--r-- u/u\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(listedMemberBytes(c.listing), c.total) << c.listing;
}

TEST(BackupRules, ARestoreMustFitTheCeilingAndTheFreeSpace) {
  constexpr std::uint64_t mib = 1024 * 1024;
  struct Case {
    std::uint64_t total;
    std::uint64_t ceiling;
    std::uint64_t freeBytes;
    const char* reason;  // "" when it fits
  };
  // A total equal to the limit still fits. In messages the total is rounded up and the free space
  // down, so 256 MiB and one byte reads as 257 MB and never as "256 over 256". The last row checks
  // that rounding up UINT64_MAX does not overflow: it gives 2^44 MB.
  const Case cases[] = {
      {0, 0, 0, ""},
      {256 * mib, 256 * mib, 256 * mib, ""},
      {256 * mib + 1, 256 * mib, UINT64_MAX, "备份包预检未通过：解压后共 257 MB，超过恢复上限 256 MB，已拒绝恢复"},
      {256 * mib, kRestoreCeilingBytes, 100 * mib + 5,
       "备份包预检未通过：解压后共 256 MB，超过磁盘可用空间 100 MB，已拒绝恢复"},
      // Both past: the ceiling is named.
      {UINT64_MAX, kRestoreCeilingBytes, 0, "备份包预检未通过：解压后共 17592186044416 MB，超过恢复上限 4096 MB，已拒绝恢复"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(restoreSizeRefusal(c.total, c.ceiling, c.freeBytes).value_or(""), c.reason) << c.total;
  }
}

TEST(BackupRules, RestorableNamesAreBareArchives) {
  struct Case {
    const char* name;
    const char* want;  // "" for refused
  };
  // Blanks around the name and any folders before it are dropped, with either slash, so the result
  // has no path in it. The ending must be lower case, and ".." is refused even inside a name such
  // as "a..tar.gz".
  const Case cases[] = {
      {"velkin-backup-20261215-100000.tar.gz", "velkin-backup-20261215-100000.tar.gz"},
      {"  sub/dir/velkin-backup-1.tar.gz ", "velkin-backup-1.tar.gz"},
      {"C:\\x\\b.tar.gz", "b.tar.gz"},
      {"b.TAR.GZ", ""},
      {"a..tar.gz", ""},
      {"..", ""},
      {"dir/", ""},
      {"", ""},
      {"suitcase.velkin-suitcase.zip", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(restorableBackupName(c.name).value_or(""), c.want) << c.name;
  EXPECT_EQ(backupFileName("20261215-101112"), "velkin-backup-20261215-101112.tar.gz");
  // The optional second part goes between the time and the ending, so two backups with the same
  // time can have different names.
  EXPECT_EQ(backupFileName("20261215-101112", "17"), "velkin-backup-20261215-101112-17.tar.gz");
}

}  // namespace
}  // namespace velkin
