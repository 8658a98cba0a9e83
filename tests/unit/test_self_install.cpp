// The self-install's pure rules (install folders, the picker's suffix, desktop entries) and an
// install into a temporary home: files and modes, entries, autostart, the record read back, and
// which program folder an uninstall may remove.
#include "common/files.h"
#include "lifecycle/install_folder_contents.h"
#include "lifecycle/install_folder_rules.h"
#include "lifecycle/native_setup.h"
#include "lifecycle/self_removal.h"
#include "lifecycle/setup_routes.h"
#include "platform/autostart.h"
#include "platform/desktop_entry.h"
#include "platform/install_places.h"
#include "support/fake_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

namespace velkin {
namespace {

const std::string kInvalid(kInstallFolderInvalid);
const std::string kSystem(kInstallFolderSystem);

// The path flavour is an argument, so the Windows rules can be tested on any platform. Roots and
// relative paths are invalid. C:\Windows and /usr are refused with everything below them, while
// C:\Program Files and /opt are refused only as the folder itself. Names are compared as whole
// parts, so /usrx is not taken for /usr.
TEST(InstallFolderRules, WindowsAndPosixFlavours) {
  struct Case {
    FolderRules rules;
    std::string folder;
    std::string refusal;  // "" when accepted
  };
  const std::vector<Case> cases = {
      {FolderRules::windows, "C:\\", kInvalid},
      {FolderRules::windows, "apps\\velkin", kInvalid},
      {FolderRules::windows, "c:\\Windows\\Temp\\x", kSystem},
      {FolderRules::windows, "C:\\Windows", kSystem},
      {FolderRules::windows, "C:\\Program Files", kSystem},
      {FolderRules::windows, "C:\\Program Files (x86)\\", kSystem},
      {FolderRules::windows, "C:\\Program Files\\velkin", ""},
      {FolderRules::windows, "D:\\Windows", ""},
      {FolderRules::posix, "/", kInvalid},
      {FolderRules::posix, "apps/velkin", kInvalid},
      {FolderRules::posix, "/usr", kSystem},
      {FolderRules::posix, "/usr/local/velkin", kSystem},
      {FolderRules::posix, "/etc/../usr/x", kSystem},
      {FolderRules::posix, "/opt", kSystem},
      {FolderRules::posix, "/opt/velkin", ""},
      {FolderRules::posix, "/home/u/.local/share/Programs/velkin", ""},
      {FolderRules::posix, "/usrx/velkin", ""},
  };
  for (const Case& c : cases) {
    // The folder is cleaned before it is judged. /etc/../usr/x becomes /usr/x and is refused for
    // what it really points to.
    const std::optional<std::string> refusal = installFolderRefusal(cleanFolder(c.folder, c.rules), c.rules);
    EXPECT_EQ(refusal.value_or(""), c.refusal) << c.folder;
  }
}

// The last part is compared without regard to letter case and keeps its spelling, so Velkin gets
// no second velkin below it. A trailing slash is dropped first.
TEST(InstallFolderRules, BrowseAppendsTheProgramFolderOnce) {
  EXPECT_EQ(withProgramFolderName("/home/u/Apps"), "/home/u/Apps/velkin");
  EXPECT_EQ(withProgramFolderName("/home/u/Apps/Velkin"), "/home/u/Apps/Velkin");
  EXPECT_EQ(withProgramFolderName("/home/u/Apps/velkin/"), "/home/u/Apps/velkin");
  EXPECT_EQ(withProgramFolderName("/"), "/velkin");
}

TEST(DesktopEntry, ValuesRoundTripAndALineFeedAddsNoKey) {
  // Each value holds something that the line-based format would lose or misread: a line feed
  // followed by text that looks like a key, a backslash, quotes, and blanks at both ends. The
  // backslash has to be escaped as well, or it could not be told from the start of an escape when
  // read back.
  const DesktopEntryKeys keys = {{"Name", "velkin"}, {"Path", "/a\nX-Injected=1\\b"}, {"Exec", "\"/a b\" --x"}, {"Comment", " padded\t "}};
  const std::string text = renderDesktopEntry(keys);
  const DesktopEntryKeys back = parseDesktopEntry(text);
  EXPECT_EQ(back, keys);
  EXPECT_FALSE(entryValue(back, "X-Injected").has_value());
  // Other groups and comments are not the entry's keys.
  const DesktopEntryKeys other = parseDesktopEntry("# c\n[Desktop Action x]\nExec=no\n[Desktop Entry]\nExec=yes\n");
  EXPECT_EQ(entryValue(other, "Exec"), std::optional<std::string>("yes"));
}

TEST(InstallPlaces, FromTheEnvironment) {
  TempDir home;
  // LOCALAPPDATA moves only the program folder. The menu, desktop, uninstall and autostart places
  // stay below HOME.
  const InstallPlaces withLocal = installPlacesFrom(envOf({{"HOME", home.path()}, {"LOCALAPPDATA", "/l"}}));
  EXPECT_EQ(withLocal.defaultDir, "/l/Programs/velkin");
  EXPECT_EQ(withLocal.menuDir, home.path() + "/.local/share/applications/velkin");
  EXPECT_EQ(withLocal.desktopShortcut, home.path() + "/Desktop/velkin.desktop");
  EXPECT_EQ(withLocal.uninstallEntry, home.path() + "/.local/share/applications/velkin-uninstall-entry.desktop");
  EXPECT_EQ(withLocal.autostartEntry, home.path() + "/.config/autostart/velkin.desktop");

  const InstallPlaces xdg = installPlacesFrom(envOf({{"HOME", home.path()}, {"XDG_DATA_HOME", "/d"}, {"XDG_DESKTOP_DIR", "/desk"}}));
  EXPECT_EQ(xdg.defaultDir, "/d/Programs/velkin");
  EXPECT_EQ(xdg.desktopShortcut, "/desk/velkin.desktop");

  ASSERT_TRUE(makeDirs(home.path() + "/.config").ok());
  // With no XDG_DESKTOP_DIR in the environment, the desktop folder comes from this file, and its
  // $HOME is replaced by the home folder.
  ASSERT_TRUE(writeFileAtomic(home.path() + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n").ok());
  EXPECT_EQ(installPlacesFrom(envOf({{"HOME", home.path()}})).desktopShortcut, home.path() + "/桌面/velkin.desktop");
  // With no environment there is no folder to derive, so the default is empty and not a relative
  // path.
  EXPECT_EQ(installPlacesFrom(envOf({})).defaultDir, "");
}

// Gives each test its own temporary home with a small shell script in the role of the downloaded
// setup program. Every place is derived from that home, so installs don't touch the real user's
// menu, desktop or autostart.
class SelfInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    places = installPlacesFrom(envOf({{"HOME", home.path()}, {"LOCALAPPDATA", home.path() + "/local"}}));
    program = joinPath(home.path(), "Downloads/velkin-setup");
    ASSERT_TRUE(makeDirs(dirName(program)).ok());
    ASSERT_TRUE(writeFileAtomic(program, "#!/bin/sh\nexit 0\n", 0755).ok());
  }
  // Built anew on each call, so a test can assign another path to program and the next install
  // uses it.
  SetupContext context() const { return SetupContext{places, program, ""}; }
  // An empty folder means the default one. A shortcut on the desktop is on unless a test turns it
  // off, and autostart is off unless asked for.
  Result<std::string> install(const std::string& folder, bool desktop = true, bool autostart = false) const {
    return performNativeSetup(context(), SetupChoice{folder, desktop, autostart});
  }
  DesktopEntryKeys entry(const std::string& path) const { return parseDesktopEntry(readFile(path).bytes); }

  TempDir home;
  InstallPlaces places;
  std::string program;
};

TEST_F(SelfInstallTest, InstallsFilesEntriesAndRecordIntoTheDefaultFolder) {
  const Result<std::string> target = install("");
  ASSERT_TRUE(target.ok()) << target.error();
  const std::string folder = places.defaultDir;
  EXPECT_EQ(target.value(), folder + "/velkin");
  EXPECT_EQ(readFile(target.value()).bytes, readFile(program).bytes);
  EXPECT_EQ(fileMode(target.value()), 0755u);
  // The modes differ by use: the script is for its owner alone, the icon and the menu entry are
  // plain readable files, and the desktop shortcut is executable like the program.
  EXPECT_EQ(fileMode(folder + "/dist/bootstrap.sh"), 0700u);
  EXPECT_EQ(fileMode(folder + "/icon.ico"), 0644u);
  EXPECT_EQ(fileMode(places.menuDir + "/velkin.desktop"), 0644u);
  EXPECT_EQ(fileMode(places.desktopShortcut), 0755u);

  const DesktopEntryKeys uninstall = entry(places.menuDir + "/velkin-uninstall.desktop");
  EXPECT_EQ(entryValue(uninstall, "Name"), std::optional<std::string>("卸载 velkin"));
  // The menu entry opens the uninstaller's window, whereas the record's quiet command further down
  // runs --uninstall without it. Both quote the program path, so that a blank in it can't split
  // the command.
  EXPECT_EQ(entryValue(uninstall, "Exec"), quoteExecArgument(target.value()) + " --uninstall-ui");
  const DesktopEntryKeys record = entry(places.uninstallEntry);
  EXPECT_EQ(entryValue(record, "NoDisplay"), std::optional<std::string>("true"));
  EXPECT_EQ(entryValue(record, "X-Velkin-InstallLocation"), folder);
  EXPECT_EQ(entryValue(record, "X-Velkin-QuietUninstallString"), quoteExecArgument(target.value()) + " --uninstall");
  EXPECT_EQ(entryValue(record, "X-Velkin-EstimatedSize"), std::optional<std::string>("10500"));
  // After an install the default folder is read back from the record, which is how a later setup
  // finds the earlier one.
  EXPECT_EQ(defaultInstallDir(places), folder);
}

TEST_F(SelfInstallTest, AFolderWithQuotesSpacesAndALineFeedReachesEveryEntryIntact) {
  // The name combines characters that are special to Exec quoting (quotes, $, backtick, backslash)
  // with a line feed that would start a new key in the entry file. Unescaped, the text after it
  // would be read as a key named Next, which the loop checks for.
  const std::string folder = home.path() + "/my \"apps\" $HOME `x` \\ \nNext=1/velkin";
  const Result<std::string> target = install(folder);
  ASSERT_TRUE(target.ok()) << target.error();
  EXPECT_EQ(target.value(), folder + "/velkin");
  for (const std::string& path : {places.menuDir + "/velkin.desktop", places.desktopShortcut}) {
    const DesktopEntryKeys keys = entry(path);
    EXPECT_EQ(entryValue(keys, "Exec"), quoteExecArgument(target.value())) << path;
    EXPECT_EQ(entryValue(keys, "Path"), folder) << path;
    EXPECT_EQ(entryValue(keys, "Icon"), folder + "/icon.ico") << path;
    EXPECT_FALSE(entryValue(keys, "Next").has_value()) << path;
  }
  EXPECT_EQ(defaultInstallDir(places), folder) << "the record reads back the folder as written";
}

TEST_F(SelfInstallTest, AutostartFollowsTheChoice) {
  ASSERT_TRUE(install("", true, true).ok());
  // The entry is compared with the program that should be started. A mismatch would mean that it
  // is enabled but its command points elsewhere.
  const AutostartState on = ReadAutostart(AutostartPlace{places.autostartEntry, places.defaultDir + "/velkin"});
  EXPECT_TRUE(on.enabled);
  EXPECT_FALSE(on.mismatch) << on.command;
  // Installing again with autostart off has to remove the entry left by the first install. The
  // third install then finds nothing to remove, and that must not count as an error.
  ASSERT_TRUE(install("", true, false).ok());
  EXPECT_FALSE(fileExists(places.autostartEntry));
  EXPECT_TRUE(install("", true, false).ok()) << "off with no entry is no failure";
}

TEST_F(SelfInstallTest, ReinstallReplacesWithoutLeftoversAndDropsAnUnwantedShortcut) {
  ASSERT_TRUE(install("").ok());
  // Stands in for a file left by an older setup, which the next install has to clear away.
  ASSERT_TRUE(writeFileAtomic(places.defaultDir + "/unins000.exe", "old").ok());
  // The program gets new bytes, so reading them back from the install folder shows that the second
  // install did replace the first copy.
  ASSERT_TRUE(writeFileAtomic(program, "#!/bin/sh\nexit 1\n", 0755).ok());
  ASSERT_TRUE(install("", false).ok());
  EXPECT_EQ(readFile(places.defaultDir + "/velkin").bytes, "#!/bin/sh\nexit 1\n");
  for (const char* gone : {"velkin.tmp", "velkin.old", "unins000.exe"}) {
    EXPECT_FALSE(fileExists(places.defaultDir + "/" + gone)) << gone;
  }
  EXPECT_FALSE(fileExists(places.desktopShortcut));
}

TEST_F(SelfInstallTest, InstallingFromTheInstallFolderCopiesNothing) {
  ASSERT_TRUE(install("").ok());
  // The setup now runs as the installed program itself, so source and target are one file. The
  // folder is passed with a trailing slash and must still be recognised as the same.
  program = places.defaultDir + "/velkin";
  struct stat before {};
  ASSERT_EQ(::stat(program.c_str(), &before), 0);
  ASSERT_TRUE(install(places.defaultDir + "/").ok());
  struct stat after {};
  ASSERT_EQ(::stat(program.c_str(), &after), 0);
  // Replacing a file by renaming a new one over it would give the path a new inode. The same inode
  // shows that the file was not replaced.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_TRUE(copyFileAtomic(program, program, 0755).ok());
}

// Every file below the folder with its bytes (folders as "name/").
std::map<std::string, std::string> treeOf(const std::string& folder) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  // Errors go to ec and are not thrown, so an absent folder simply gives an empty map.
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string relative = std::filesystem::relative(it->path(), folder).string();
    // The trailing slash keeps a folder distinct from a file of the same name, so empty folders
    // show up in the comparison too.
    tree[it->is_directory() ? relative + "/" : relative] = it->is_directory() ? "" : readFile(it->path().string()).bytes;
  }
  return tree;
}

// An install deletes an older setup's files and replaces the program, so it goes only into a
// folder that is absent, empty, the recorded install, or holds nothing but what an install
// leaves there; any other folder is refused with nothing in it (nor any entry) changed.
TEST_F(SelfInstallTest, AFolderOfTheUsersOwnFilesTakesNoInstall) {
  using Files = std::map<std::string, std::string>;
  struct Case {
    const char* label;
    // An absent folder and an empty one are separate cases: with no value nothing is created,
    // while an empty map creates the folder and puts nothing in it.
    std::optional<Files> files;  // none: the folder is absent
    bool installs;
  };
  // A familiar name is not enough, because one foreign file refuses the whole folder. The check
  // also looks inside dist, so plan.md refuses it even beside the setup's own script.
  const Case cases[] = {
      {"the user's files beside names like ours", Files{{"velkin", "mine"}, {"unins000.dat", "mine"}, {"keep.txt", "keep"}},
       false},
      {"documents", Files{{"notes.txt", "n"}}, false},
      {"a dist folder of the user's", Files{{"dist/plan.md", "p"}}, false},
      {"the script beside a file of the user's", Files{{"dist/bootstrap.sh", "b"}, {"dist/plan.md", "p"}}, false},
      {"absent", std::nullopt, true},
      {"empty", Files{}, true},
      {"what an install leaves, its record gone",
       Files{{"velkin", "old"}, {"velkin.old", "older"}, {"icon.ico", "i"}, {"dist/bootstrap.sh", "b"},
             {"unins000.exe", "x"}, {"wizard-small.bmp", "w"}},
       true},
  };
  std::string recorded;
  for (const Case& c : cases) {
    // The loop variable refers to the array element itself, so this subtraction gives its index
    // and each row gets a folder of its own, Apps/0, Apps/1 and so on. A loop by value would break
    // it.
    const std::string folder = joinPath(home.path(), "Apps/" + std::to_string(&c - cases));
    if (c.files) {
      ASSERT_TRUE(makeDirs(folder).ok());
      for (const auto& [name, bytes] : *c.files) {
        ASSERT_TRUE(makeDirs(dirName(joinPath(folder, name))).ok());
        ASSERT_TRUE(writeFileAtomic(joinPath(folder, name), bytes).ok());
      }
    }
    const std::map<std::string, std::string> before = treeOf(folder);
    // Taken before the install, so that a refusal can be shown to leave both the folder and the
    // uninstall record as they were.
    const std::string entryBefore = readFile(places.uninstallEntry).bytes;
    const Result<std::string> target = install(folder);
    if (!c.installs) {
      ASSERT_FALSE(target.ok()) << c.label;
      EXPECT_EQ(target.error(), kInstallFolderNotOurs) << c.label;
      EXPECT_EQ(treeOf(folder), before) << c.label;
      EXPECT_EQ(readFile(places.uninstallEntry).bytes, entryBefore) << c.label;
      continue;
    }
    ASSERT_TRUE(target.ok()) << c.label << ": " << target.error();
    EXPECT_EQ(readFile(target.value()).bytes, readFile(program).bytes) << c.label;
    for (const char* gone : {"unins000.exe", "wizard-small.bmp", "velkin.old"}) {
      EXPECT_FALSE(fileExists(joinPath(folder, gone))) << c.label << ": " << gone;
    }
    // Each accepted install rewrites the record, so after the loop this holds the folder of the
    // last one.
    recorded = folder;
  }
  // The recorded install takes the next one, and a file of the user's put beside it stays.
  ASSERT_EQ(defaultInstallDir(places), recorded);
  // In a folder that is not on record this file would cause a refusal. The record is what lets the
  // install through, and the file must survive it.
  ASSERT_TRUE(writeFileAtomic(joinPath(recorded, "keep.txt"), "keep").ok());
  EXPECT_TRUE(install(recorded).ok());
  EXPECT_EQ(readFile(joinPath(recorded, "keep.txt")).bytes, "keep");
}

TEST_F(SelfInstallTest, RefusalsComeBackAsTheirTexts) {
  EXPECT_EQ(install("/usr/local/velkin").error(), kSystem);
  EXPECT_EQ(install("relative/velkin").error(), kInvalid);
  // Without the path of the running program there is nothing to copy, so the install fails with
  // its own text even though the folder is acceptable.
  program.clear();
  EXPECT_EQ(install("").error(), "无法定位当前安装程序路径");
}

TEST_F(SelfInstallTest, OnlyTheRecordedInstallIsRemoved) {
  ASSERT_TRUE(install("").ok());
  const std::string installed = places.defaultDir + "/velkin";
  const std::string link = home.path() + "/link-to-install";
  std::filesystem::create_directory_symlink(places.defaultDir, link);
  const std::string checkout = home.path() + "/src-checkout";
  // The checkout is given a program file as well as a build file and a main source file, so it has
  // to be recognised by its source files and not by a missing program.
  ASSERT_TRUE(makeDirs(checkout + "/src/app").ok());
  for (const char* f : {"/velkin", "/CMakeLists.txt", "/src/app/main.cpp"}) {
    ASSERT_TRUE(writeFileAtomic(checkout + f, "x").ok());
  }
  struct Case {
    std::string name;
    std::string exe;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"the recorded folder with the program", installed, true},
      {"unknown own path: the recorded folder", "", true},
      {"through a link to the recorded folder", link + "/velkin", true},
      {"a copy in a download folder", program, false},
      {"a source checkout", checkout + "/velkin", false},
  };
  for (const Case& c : cases) {
    const Result<std::string> folder = programFolderForRemoval(c.exe, places);
    EXPECT_EQ(folder.ok(), c.removed) << c.name << ": " << (folder.ok() ? folder.value() : folder.error());
    if (folder.ok()) {
      // The result is the resolved path. Starting through the link therefore gives the real
      // folder, and a removal acts on that and not on the link.
      EXPECT_EQ(folder.value(), std::filesystem::canonical(places.defaultDir).string()) << c.name;
    }
  }
  // The checkout recorded as the install location is still never removed.
  ASSERT_TRUE(writeUninstallEntry(places, checkout, checkout + "/velkin").ok());
  EXPECT_FALSE(programFolderForRemoval(checkout + "/velkin", places).ok());
  // No entry: the default folder, and only while it holds the program.
  removeShortcutsAndUninstallEntry(places);
  // With the record gone, the default folder is accepted because the program is still in it. Once
  // the program is deleted, the same folder is refused.
  EXPECT_TRUE(programFolderForRemoval(installed, places).ok());
  ASSERT_TRUE(removeFile(installed).ok());
  EXPECT_FALSE(programFolderForRemoval("", places).ok());
}

TEST_F(SelfInstallTest, TheRemovalScriptDeletesOnlyWhatTheInstallWrote) {
  ASSERT_TRUE(install("").ok());
  const std::string folder = places.defaultDir;
  ASSERT_TRUE(writeFileAtomic(folder + "/velkin.old", "x").ok());
  const std::string script = selfDeleteScript();
  // Cuts at the first semicolon, so the script has to begin with its pause as a statement of its
  // own.
  const std::string fast = script.substr(script.find(';') + 1);  // without the opening pause
  auto run = [&](const std::string& dir) {
    // The script goes inside single quotes and so can't contain one. The word after it becomes $0
    // and the folder becomes $1.
    const std::string cmd = "/bin/sh -c '" + fast + "' velkin-remove \"" + dir + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  };
  ASSERT_TRUE(writeFileAtomic(folder + "/notes.txt", "mine").ok());
  // The user's file keeps the folder in place, and the script must still end with status 0. The
  // second run finds the installed files already gone and the folder empty, and removes it.
  run(folder);
  EXPECT_TRUE(fileExists(folder + "/notes.txt"));
  for (const char* gone : {"velkin", "velkin.old", "icon.ico", "dist"}) EXPECT_FALSE(fileExists(folder + "/" + gone)) << gone;
  ASSERT_TRUE(removeFile(folder + "/notes.txt").ok());
  run(folder);
  EXPECT_FALSE(fileExists(folder));
}

}  // namespace
}  // namespace velkin
