// Loading, repairing and saving config.json, the environment overrides and the running settings.
#include "app/config_store.h"
#include "common/files.h"
#include "support/fake_env.h"
#include "support/fake_wsl_host.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <thread>

namespace velkin {
namespace {

// Runs config loading against a temporary folder, a fake WSL host and a map that takes the place
// of the environment, then compares the returned record with what is on disk. A test first sets up
// the host's listing, homes or files and the text of config.json, because load() reads them when
// it is called and may rewrite the file. The tests without the fixture cover saving: parallel
// writers, a missing folder, and FileConfigStore, which holds the running record beside the file.
// The last test joins both halves, with an override that shows in the running record but stays out
// of the file.
class ConfigLoad : public ::testing::Test {
 protected:
  std::string path() const { return configFilePath(dir.path()); }
  // A fatal assertion needs a function that returns void, and here it leaves only this helper:
  // after a failed write the test body still goes on.
  void writeConfig(const std::string& text) { ASSERT_TRUE(writeFileAtomic(path(), text).ok()); }
  std::string fileText() const { return readFile(path()).bytes; }
  Json fileJson() const { return Json::parse(fileText()); }
  Config load(std::map<std::string, std::string> env = {}) { return loadConfigFrom(wsl, dir.path(), envOf(env)); }

  TempDir dir;
  FakeWslHost wsl;
};

TEST_F(ConfigLoad, FreshStartPicksTheInstalledDistributionAndItsHome) {
  // The listing is UTF-16LE with CRLF line ends, the form in which wsl.exe prints it. Of the two
  // names the first is expected to win, and its home /home/ann then becomes the parent of root,
  // profile and day root.
  wsl.setListing(utf16le("Debian\r\nArch\r\n"));
  wsl.homes["Debian"] = "/home/ann";
  const Config cfg = load();
  EXPECT_EQ(cfg.distro, "Debian");
  EXPECT_EQ(cfg.root, "/home/ann/velkin-v051");
  EXPECT_EQ(cfg.profile, "/home/ann/.velkin-rc1");
  EXPECT_EQ(cfg.dayRoot, "/home/ann/.velkin-day");

  // The whole text is compared, so key order, the two-space indent and the lack of a final newline
  // are all fixed here. A new setting has to be added to this text and to the key counts of 9
  // further down.
  EXPECT_EQ(fileText(),
            "{\n"
            "  \"distro\": \"Debian\",\n"
            "  \"root\": \"/home/ann/velkin-v051\",\n"
            "  \"profile\": \"/home/ann/.velkin-rc1\",\n"
            "  \"port\": 8642,\n"
            "  \"day_root\": \"/home/ann/.velkin-day\",\n"
            "  \"day_port\": 3831,\n"
            "  \"editor_port\": 8766,\n"
            "  \"close_to_tray\": true,\n"
            "  \"auto_start_gateway\": true\n"
            "}");
  struct stat st{};
  // st_mode also carries the file type, so the mask keeps just the permission bits.
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConfigLoad, FreshStartKeepsTheDefaultInstallWhenItIsThere) {
  wsl.setListing(utf16le("Ubuntu\r\n"));
  wsl.homes["Ubuntu"] = "/home/ann";
  // This file decides the case: the home is /home/ann, yet the expected record is Config{}, so an
  // install found under /root outweighs the home.
  wsl.addFile("Ubuntu", "/root/.velkin-rc1/tavik/config.json");
  const Config cfg = load();
  EXPECT_EQ(cfg, Config{});
  EXPECT_TRUE(fileExists(path()));
}

TEST_F(ConfigLoad, UndecodableFilesAreSetAsideThenTreatedAsMissing) {
  // The four texts fail in different ways: no JSON, nothing at all, a port of the wrong type, and
  // a good object with text after it. The last one names Debian and still ends as Ubuntu, so
  // nothing is salvaged from a bad file. The rounds share one folder, so each .broken copy must
  // replace the one before it.
  for (const std::string bad : {"not json", "", "{\"port\": \"eighty\"}", "{\"distro\":\"Debian\"} trailing"}) {
    writeConfig(bad);
    wsl.setListing(utf16le("Ubuntu\r\n"));
    const Config cfg = load();
    EXPECT_EQ(cfg.distro, "Ubuntu") << bad;
    EXPECT_EQ(readFile(path() + ".broken").bytes, bad);
    EXPECT_EQ(fileJson()["distro"], "Ubuntu") << bad;
  }
}

TEST_F(ConfigLoad, UnreadableFileIsKeptAsideNotOverwritten) {
  ASSERT_TRUE(makeDirs(path()).ok());  // a folder where the file should be: exists, cannot be read
  // With a file inside, the test can tell that the folder was renamed with its contents, not
  // removed and made again.
  ASSERT_TRUE(writeFileAtomic(joinPath(path(), "inside"), "keep").ok());
  wsl.setListing(utf16le("Ubuntu\r\n"));
  EXPECT_EQ(load().distro, "Ubuntu");
  EXPECT_EQ(readFile(joinPath(path() + ".broken", "inside")).bytes, "keep");
  EXPECT_EQ(fileJson()["distro"], "Ubuntu");
}

TEST_F(ConfigLoad, ByteOrderMarkAndUnknownKeys) {
  // The hex escape ends at the brace, which is no hex digit, so exactly three mark bytes come
  // before the JSON. They must still be there when the text is compared after loading.
  writeConfig("\xEF\xBB\xBF{\"distro\":\"Arch\",\"root\":\"/opt/r\",\"profile\":\"/opt/p\",\"port\":1,"
              "\"day_root\":\"/opt/d\",\"day_port\":2,\"editor_port\":3,\"close_to_tray\":false,"
              "\"auto_start_gateway\":false,\"future_key\":[1,2]}");
  const std::string before = fileText();
  const Config cfg = load();
  EXPECT_EQ(cfg.distro, "Arch");
  EXPECT_EQ(cfg.port, 1);
  EXPECT_FALSE(cfg.closeToTray);
  EXPECT_FALSE(cfg.autoStartGateway);
  // Nothing to repair: the file stays as it was and WSL was never asked.
  EXPECT_EQ(fileText(), before);
  EXPECT_EQ(wsl.listCalls(), 0);
  EXPECT_TRUE(wsl.runs().empty());
}

TEST_F(ConfigLoad, DistributionOnlyFileIsCompletedAndRehomed) {
  writeConfig(R"({"distro":"Debian"})");
  wsl.homes["Debian"] = "/home/ann";
  const Config cfg = load();
  EXPECT_TRUE(cfg.closeToTray);
  EXPECT_TRUE(cfg.autoStartGateway);
  EXPECT_EQ(cfg.root, "/home/ann/velkin-v051");
  EXPECT_EQ(cfg.profile, "/home/ann/.velkin-rc1");
  const Json saved = fileJson();
  EXPECT_EQ(saved.size(), 9u);
  EXPECT_EQ(saved["day_root"], "/home/ann/.velkin-day");

  // A home of /root keeps the defaults.
  writeConfig(R"({"distro":"Debian2"})");
  wsl.homes["Debian2"] = "/root";
  const Config rootHome = load();
  EXPECT_EQ(rootHome.root, "/root/velkin-v051");
  EXPECT_EQ(rootHome.profile, "/root/.velkin-rc1");
}

TEST_F(ConfigLoad, SwitchesAndPortRepairs) {
  // No home is set for Arch, and /home/ann appears only in the profile, so the empty day_root is
  // filled from the profile's parent folder. A port of 0 stays, while day_port 0 and editor_port
  // -5 go back to their defaults.
  writeConfig(R"({"distro":"Arch","root":"/r","profile":"/home/ann/.velkin-rc1","port":0,"day_root":"",)"
              R"("day_port":0,"editor_port":-5,"auto_start_gateway":false})");
  const Config cfg = load();
  EXPECT_TRUE(cfg.closeToTray);  // missing: set
  EXPECT_FALSE(cfg.autoStartGateway);
  EXPECT_EQ(cfg.port, 0);  // not repaired
  EXPECT_EQ(cfg.dayPort, 3831);
  EXPECT_EQ(cfg.editorPort, 8766);
  EXPECT_EQ(cfg.dayRoot, "/home/ann/.velkin-day");
  const Json saved = fileJson();
  EXPECT_EQ(saved["close_to_tray"], true);
  EXPECT_EQ(saved["auto_start_gateway"], false);
  EXPECT_EQ(saved["day_port"], 3831);
  EXPECT_EQ(saved["editor_port"], 8766);
}

TEST_F(ConfigLoad, OldRootMovesToTheSiblingInstall) {
  // The text stops after a comma so that the root can be appended as the last key.
  const std::string base = R"({"distro":"Arch","profile":"/p","day_root":"/d","close_to_tray":true,"auto_start_gateway":true,)";
  writeConfig(base + R"("root":"/opt/velkin-rc1"})");
  EXPECT_EQ(load().root, "/opt/velkin-rc1");
  // The first load left the old root in place because no sibling existed. Once the manifest is in
  // /opt/velkin-v051, beside /opt/velkin-rc1, the next load of the same file moves the root and
  // saves it.
  wsl.addFile("Arch", "/opt/velkin-v051/MANIFEST.json");
  EXPECT_EQ(load().root, "/opt/velkin-v051");
  EXPECT_EQ(fileJson()["root"], "/opt/velkin-v051");
}

TEST_F(ConfigLoad, EnvironmentOverridesAreNeverSaved) {
  writeConfig(R"({"distro":"Arch","root":"/opt/r","profile":"/opt/p","day_root":"/d","close_to_tray":true,"auto_start_gateway":true})");
  // Overrides are trimmed, and one made of blanks counts as unset, which is why the distribution
  // stays Arch.
  const Config cfg = load({{"VELKIN_ROOT", "  /srv/x  "}, {"VELKIN_DISTRO", "   "}, {"VELKIN_PROFILE", "/srv/p"}});
  EXPECT_EQ(cfg.root, "/srv/x");
  EXPECT_EQ(cfg.profile, "/srv/p");
  EXPECT_EQ(cfg.distro, "Arch");
  EXPECT_EQ(fileJson()["root"], "/opt/r");
}

TEST(ConfigSave, ConcurrentSavesLeaveOneWholeFile) {
  TempDir dir;
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop changes it while the threads run. The folder
    // can be taken by reference, as the threads are joined before it goes.
    writers.emplace_back([&, i] {
      Config cfg;
      // Writers differ in a long value: writer 3 saves "/r3" and 2000 more characters. Two mixed
      // writes would then hardly parse as one object with nine keys.
      cfg.root = "/r" + std::to_string(i) + std::string(2000, 'x');
      for (int n = 0; n < 20; ++n) ASSERT_TRUE(saveConfigIn(dir.path(), cfg).ok());
    });
  }
  for (auto& t : writers) t.join();
  const Json saved = Json::parse(readFile(configFilePath(dir.path())).bytes);
  EXPECT_EQ(saved.size(), 9u);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary file left behind

  // Saving never creates the folder.
  EXPECT_FALSE(saveConfigIn(joinPath(dir.path(), "missing"), Config{}).ok());
}

TEST(ConfigStore, ASavedRecordIsWrittenThenCurrentAndAFailedSaveChangesNothing) {
  TempDir dir;
  Config first;
  first.distro = "Arch";
  FileConfigStore store(dir.path(), first);
  EXPECT_EQ(store.current(), first);

  Config next = first;
  next.dayPort = 4000;
  ASSERT_TRUE(store.save(next).ok());
  EXPECT_EQ(store.current(), next);
  EXPECT_EQ(Json::parse(readFile(configFilePath(dir.path())).bytes)["day_port"], 4000);

  store.replace(first);  // in memory only
  EXPECT_EQ(store.current(), first);
  EXPECT_EQ(Json::parse(readFile(configFilePath(dir.path())).bytes)["day_port"], 4000);

  // A failed save must leave the old record current, or the running settings would differ from
  // what was stored.
  FileConfigStore noFolder(joinPath(dir.path(), "missing"), first);
  EXPECT_FALSE(noFolder.save(next).ok());
  EXPECT_EQ(noFolder.current(), first);
}

TEST_F(ConfigLoad, AnEnvironmentOverrideNeverReachesTheFile) {
  writeConfig(R"({"distro":"Debian","root":"/srv/velkin","profile":"/srv/.velkin-rc1","port":8642,)"
              R"("day_root":"/srv/.velkin-day","day_port":3831,"editor_port":8766,"close_to_tray":true,)"
              R"("auto_start_gateway":true})");
  wsl.setListing(utf16le("Debian\r\n"));
  const LoadedConfig loaded = loadConfigRecords(wsl, dir.path(), envOf({{"VELKIN_ROOT", " /opt/override "}}));
  EXPECT_EQ(loaded.file.root, "/srv/velkin");
  EXPECT_EQ(loaded.effective.root, "/opt/override");
  FileConfigStore store(dir.path(), loaded);

  // The copy starts from the running record, so its root is /opt/override. Saving it must put the
  // file's own root back while the new port goes through.
  Config next = store.current();
  next.port = 9000;
  ASSERT_TRUE(store.save(next).ok());
  EXPECT_EQ(store.current(), next) << "the desktop runs with the override";
  EXPECT_EQ(fileJson()["root"], "/srv/velkin") << "the file keeps its own value";
  EXPECT_EQ(fileJson()["port"], 9000);

  next.root = "/srv/chosen";  // the user chose another root: that is saved
  ASSERT_TRUE(store.save(next).ok());
  EXPECT_EQ(fileJson()["root"], "/srv/chosen");
  // The file is expected to keep /srv/chosen, not the /srv/velkin it was loaded with, so the value
  // held for the file has to follow each successful save.
  next.root = "/opt/override";
  next.profile = "/srv/other-profile";
  ASSERT_TRUE(store.save(next).ok());
  EXPECT_EQ(fileJson()["root"], "/srv/chosen") << "the override's value again: the file's stays";
  EXPECT_EQ(fileJson()["profile"], "/srv/other-profile");
}

}  // namespace
}  // namespace velkin
