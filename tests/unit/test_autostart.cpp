// The autostart entry as an XDG autostart file in a temporary configuration folder.
#include "platform/autostart.h"

#include "common/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// GoogleTest builds a new fixture for each test, so every test starts with its own temporary
// folder and no entry in it.
class AutostartTest : public ::testing::Test {
 protected:
  // The default program path holds a space, so an entry that leaves out the quotes would not match
  // the expected command.
  AutostartPlace place(const std::string& exe = "/opt/Velkin Apps/velkin") const {
    return {joinPath(dir.path(), "config/autostart/velkin.desktop"), exe};
  }
  // A failed ASSERT leaves only this helper, not the test that called it; it also requires the
  // void return type.
  void writeEntry(const std::string& text) {
    ASSERT_TRUE(makeDirs(dirName(place().entryPath)).ok());
    ASSERT_TRUE(writeFileAtomic(place().entryPath, text).ok());
  }
  TempDir dir;
};

TEST_F(AutostartTest, EnableReadDisableRoundTrip) {
  const std::string expected = "\"/opt/Velkin Apps/velkin\" --hidden";
  AutostartState st = ReadAutostart(place());
  EXPECT_FALSE(st.enabled);
  EXPECT_TRUE(st.error.empty()) << "a missing entry is no error";
  EXPECT_EQ(st.expected, expected);

  ASSERT_TRUE(SetAutostart(true, place()).ok());
  // The line breaks on both sides make this match a whole Exec line, not a part of a longer one.
  EXPECT_NE(readFile(place().entryPath).bytes.find("\nExec=" + expected + "\n"), std::string::npos);
  st = ReadAutostart(place());
  EXPECT_TRUE(st.enabled);
  EXPECT_EQ(st.command, expected);
  EXPECT_FALSE(st.mismatch);

  ASSERT_TRUE(SetAutostart(false, place()).ok());
  EXPECT_FALSE(ReadAutostart(place()).enabled);
  EXPECT_TRUE(SetAutostart(false, place()).ok()) << "disabling without an entry succeeds";
}

// Inside the quotes a backslash goes before a quote, a dollar sign, a backtick and a backslash. A
// percent sign is doubled instead, because Exec uses a single one to start a field code.
TEST_F(AutostartTest, ExecArgumentsAreQuotedForTheEntry) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/usr/bin/velkin", R"("/usr/bin/velkin")"},
      {R"(/a"b)", R"("/a\"b")"},
      {"/a$b`c", R"("/a\$b\`c")"},
      {R"(/a\b)", R"("/a\\b")"},
      {"/100%/v", R"("/100%%/v")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteExecArgument(c.in), c.out);

  // A path with a backslash survives the file's own escaping both ways.
  const AutostartPlace odd = place(R"(/opt/we\ird "v"/velkin)");
  ASSERT_TRUE(SetAutostart(true, odd).ok());
  const AutostartState st = ReadAutostart(odd);
  EXPECT_TRUE(st.enabled);
  EXPECT_EQ(st.command, st.expected);
  EXPECT_FALSE(st.mismatch);
}

// The command is compared after trimming and without regard to case, so the second row is no
// mismatch while another folder is. Hidden=true switches the entry off even when its command fits,
// and an Exec line counts only in the [Desktop Entry] group.
TEST_F(AutostartTest, ReadsEntriesWrittenElsewhere) {
  const struct {
    const char* name;
    const char* text;
    bool enabled;
    bool mismatch;
  } cases[] = {
      {"other install folder", "[Desktop Entry]\nType=Application\nExec=\"/old/velkin\" --hidden\n", true, true},
      {"same command, other case", "[Desktop Entry]\nExec=  \"/OPT/velkin apps/VELKIN\" --HIDDEN  \n", true, false},
      {"hidden", "[Desktop Entry]\nExec=\"/opt/Velkin Apps/velkin\" --hidden\nHidden=true\n", false, false},
      {"no Exec line", "[Desktop Entry]\nType=Application\n", false, false},
      {"Exec of another group", "[Desktop Action x]\nExec=/x\n", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeEntry(c.text);
    const AutostartState st = ReadAutostart(place());
    EXPECT_EQ(st.enabled, c.enabled);
    EXPECT_EQ(st.mismatch, c.mismatch);
    EXPECT_TRUE(st.error.empty());
  }
}

TEST_F(AutostartTest, ProblemsAreReportedNotThrown) {
  ASSERT_TRUE(makeDirs(place().entryPath).ok());  // a folder where the entry should be
  // Unlike a missing entry, one that exists but cannot be read must fill error.
  const AutostartState unreadable = ReadAutostart(place());
  EXPECT_FALSE(unreadable.enabled);
  EXPECT_FALSE(unreadable.error.empty());

  const AutostartPlace noExe{joinPath(dir.path(), "other/velkin.desktop"), ""};
  EXPECT_EQ(ReadAutostart(noExe).expected, "");
  // Without a program path the call has to fail before it writes, so no entry with an empty
  // command is left behind.
  EXPECT_EQ(SetAutostart(true, noExe).error(), "No such file or directory");
  EXPECT_FALSE(fileExists(noExe.entryPath));

  // An empty entry path is an error for reading as well, not just a disabled state.
  const AutostartPlace nowhere{"", "/usr/bin/velkin"};
  EXPECT_FALSE(ReadAutostart(nowhere).error.empty());
  EXPECT_FALSE(SetAutostart(true, nowhere).ok());
}

}  // namespace
}  // namespace velkin
