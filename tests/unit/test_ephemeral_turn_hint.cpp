// The ephemeral turn hint: where it goes for each kind of settings, its form, and that a blank
// guidance removes it.
#include "conversation/talk/ephemeral_turn_hint.h"
#include "common/files.h"
#include "platform/wsl_host.h"
#include "platform/wsl_share.h"
#include "support/fake_wsl_host.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

TEST(TurnHint, PathForEachKindOfSettings) {
  const struct {
    const char* distro;
    const char* profile;
    const char* dayRoot;
    const char* path;
  } cases[] = {
      {"Ubuntu", "/root/.velkin-rc1", "", ""},                                  // no day root: no hint
      {"Ubuntu", "/root/.velkin-rc1", "   ", ""},
      {"Ubuntu", "C:\\p", "/root/.day", "C:\\p\\day-ephemeral\\phone\\ephemeral_turn_hint.json"},
      {"Ubuntu", "/root/.velkin-rc1", "/root/.day/",
       "\\\\wsl.localhost\\Ubuntu\\root\\.day\\phone\\ephemeral_turn_hint.json"},  // trailing "/" dropped
      {"Ubuntu", "C:\\p", "D:\\day", "D:\\day\\phone\\ephemeral_turn_hint.json"},  // a Windows day root, cleaned
  };
  FakeWslHost wsl;  // its share names paths as the Windows file share does
  for (const auto& c : cases) {
    Config cfg;
    cfg.distro = c.distro;
    cfg.profile = c.profile;
    cfg.dayRoot = c.dayRoot;
    EXPECT_EQ(ephemeralTurnHintPath(wsl, cfg), c.path) << c.profile << " / " << c.dayRoot;
  }
}

TEST(TurnHint, IsWrittenWholeAndOwnerOnlyAndRemovedByABlankGuidance) {
  TempDir dir;
  LocalWslHost wsl;
  Config cfg;
  cfg.distro = thisDistroName();
  cfg.dayRoot = joinPath(dir.path(), "day");
  const std::string path = joinPath(cfg.dayRoot, "phone/ephemeral_turn_hint.json");
  ASSERT_EQ(ephemeralTurnHintPath(wsl, cfg), path);

  const auto before = std::chrono::system_clock::now();
  writeEphemeralTurnHint(wsl, cfg, "  先接住她的话\n再慢慢说  ");
  const Result<Json> hint = parseJson(readFile(path).bytes);
  ASSERT_TRUE(hint.ok()) << readFile(path).bytes;
  EXPECT_EQ(readFile(path).bytes.substr(0, 19), R"({"created_at_unix":)") << "keys in their order";
  EXPECT_EQ((*hint)["guidance"], "先接住她的话\n再慢慢说");
  EXPECT_EQ((*hint)["ttl_seconds"], 90);
  const auto unix = std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
  EXPECT_NEAR((*hint)["created_at_unix"].get<double>(), static_cast<double>(unix), 5);
  EXPECT_EQ(fileMode(path), 0600u);
  EXPECT_EQ(fileMode(dirName(path)), 0700u);

  writeEphemeralTurnHint(wsl, cfg, " \n ");
  EXPECT_FALSE(fileExists(path));
  writeEphemeralTurnHint(wsl, cfg, "");  // nothing to remove: no error, nothing written
  EXPECT_FALSE(fileExists(path));
}

}  // namespace
}  // namespace velkin
