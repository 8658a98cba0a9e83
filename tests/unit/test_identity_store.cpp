// The identity file and SOUL.md on a profile folder of this machine: reading, renaming, saving
// the persona text, resetting it; and an unreadable SOUL.md, scripted on the fake host.
#include "conversation/identity/identity_store.h"

#include "conversation/identity/character_pack_sync.h"
#include "common/config.h"
#include "conversation/identity/persona_text.h"
#include "common/files.h"
#include "common/record_decode.h"
#include "support/fake_wsl_host.h"
#include "platform/wsl_host.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

namespace velkin {
namespace {

// Runs the identity and persona-text operations against a real temporary profile folder and checks
// both the view they return and the bytes they leave on disk. A test sets a starting state, by
// writing the files directly or through an earlier rename or save, then calls an operation and
// compares. Much turns on whether SOUL.md counts as generated or customised: a rename regenerates
// the first and only patches the second. The pack block has a line for 「她」, so tests can see the
// block survive and its pronoun follow the identity.
constexpr const char* kBlockWithHer =
    "<!-- VELKIN_CHARACTER_PACK_START -->\n"
    "## 角色包人设与说话习惯\n"
    "- 代词约定：提及本个体时使用「她」。\n"
    "- 核心人设：温和\n"
    "<!-- VELKIN_CHARACTER_PACK_END -->";

class IdentityStoreTest : public ::testing::Test {
 protected:
  IdentityStoreTest() {
    cfg.distro = host.distroName();
    cfg.profile = joinPath(dir.path(), "profile");  // not there yet: a fresh profile
  }

  std::string identityFile() const { return joinPath(cfg.profile, ".velkin-desktop.json"); }
  std::string soulFile() const { return joinPath(cfg.profile, "SOUL.md"); }
  std::string soul() const { return readFile(soulFile()).bytes; }
  Json storedIdentity() const { return Json::parse(readFile(identityFile()).bytes); }
  // Puts the text in place without going through the store, so the recorded soul_hash does not
  // change with it. A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
  void writeSoul(const std::string& text) {
    ASSERT_TRUE(makeDirs(cfg.profile).ok());
    ASSERT_TRUE(writeFileAtomic(soulFile(), text).ok());
  }
  void writeIdentity(const std::string& json) {
    ASSERT_TRUE(makeDirs(cfg.profile).ok());
    ASSERT_TRUE(writeFileAtomic(identityFile(), json).ok());
  }
  // A helper that returns a value cannot use ASSERT_TRUE, so a failure is recorded with
  // EXPECT_TRUE and the test goes on with an empty view.
  IdentityView rename(const std::string& name, const std::string& pronoun) {
    Result<IdentityView> view = WriteIdentity(host, cfg, name, pronoun);
    EXPECT_TRUE(view.ok()) << view.error();
    return view.valueOr({});
  }
  IdentityView save(const std::string& content, bool reset = false) {
    Result<IdentityView> view = WriteSOUL(host, cfg, content, reset);
    EXPECT_TRUE(view.ok()) << view.error();
    return view.valueOr({});
  }

  TempDir dir;
  LocalWslHost host;
  Config cfg;
};

TEST_F(IdentityStoreTest, AFreshProfileShowsTheNeutralTemplate) {
  const IdentityView view = ReadIdentityView(host, cfg);
  EXPECT_EQ(view.identity.name, "TA");
  EXPECT_EQ(view.identity.pronoun, "TA");
  EXPECT_EQ(view.identity.soulHash, "");
  EXPECT_FALSE(view.soulCustomized);
  EXPECT_EQ(view.soulPreview, "");
  EXPECT_EQ(view.soulContent, renderSOUL("TA", "TA"));
  EXPECT_EQ(dumpJson(recordJson(view)),
            R"({"name":"TA","pronoun":"TA","soul_hash":"","soul_customized":false,"soul_preview":"","soul_content":)" +
                dumpJson(Json(renderSOUL("TA", "TA"))) + "}");
  EXPECT_FALSE(fileExists(cfg.profile)) << "reading creates nothing";
}

// Blankness is judged without the spaces, but a value that is not blank keeps them: "  " becomes
// TA while " 小满 " stays as stored. A null leaves only its own member at the default, whereas a
// member of the wrong type voids the record: the pronoun 7 also costs the valid name and the hash
// "ab".
TEST_F(IdentityStoreTest, ReadsTheIdentityFileLeniently) {
  const struct {
    const char* name;
    std::string file;
    std::string wantName;
    std::string wantPronoun;
    std::string wantHash;
  } cases[] = {
      {"stored values, untrimmed", R"({"name":" 小满 ","pronoun":"她","soul_hash":"ab"})", " 小满 ", "她", "ab"},
      {"blank values are TA", R"({"name":"  ","pronoun":"","soul_hash":"ab"})", "TA", "TA", "ab"},
      {"keys without regard to case, null leaves the default", R"({"NAME":"阿青","pronoun":null})", "阿青", "TA", ""},
      {"byte-order mark skipped", "\xEF\xBB\xBF{\"name\":\"阿青\"}", "阿青", "TA", ""},
      {"not JSON", "{name: 阿青", "TA", "TA", ""},
      {"wrong type", R"({"name":"阿青","pronoun":7,"soul_hash":"ab"})", "TA", "TA", ""},
      {"not an object", R"(["阿青"])", "TA", "TA", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeIdentity(c.file);
    const Identity got = ReadIdentity(host, cfg);
    EXPECT_EQ(got.name, c.wantName);
    EXPECT_EQ(got.pronoun, c.wantPronoun);
    EXPECT_EQ(got.soulHash, c.wantHash);
  }
}

TEST_F(IdentityStoreTest, RenamingAGeneratedFileRegeneratesIt) {
  const IdentityView view = rename("  小满 ", "她");

  const std::string want = renderSOUL("小满", "她");
  EXPECT_EQ(soul(), want);
  EXPECT_EQ(storedIdentity(), (Json{{"name", "小满"}, {"pronoun", "她"}, {"soul_hash", hashText(want)}}));
  EXPECT_EQ(readFile(identityFile()).bytes,
            "{\n  \"name\": \"小满\",\n  \"pronoun\": \"她\",\n  \"soul_hash\": \"" + hashText(want) + "\"\n}");
  EXPECT_EQ(fileMode(identityFile()), 0600u);
  EXPECT_EQ(fileMode(soulFile()), 0600u);
  EXPECT_EQ(fileMode(cfg.profile), 0700u) << "the profile folder is created owner-only";

  EXPECT_EQ(view.identity.name, "小满");
  EXPECT_FALSE(view.soulCustomized);
  EXPECT_EQ(view.soulContent, want);

  // The file still matches the hash stored by the first rename, so this one regenerates it as
  // well.
  rename("", " ");
  EXPECT_EQ(soul(), renderSOUL("TA", "TA")) << "a blank name and pronoun give the neutral template";
  EXPECT_EQ(storedIdentity()["name"], "TA");
  EXPECT_EQ(storedIdentity()["pronoun"], "TA");
}

TEST_F(IdentityStoreTest, OverLongNamesAndPronounsChangeNothing) {
  rename("小满", "她");
  const std::string soulBefore = soul();
  const std::string identityBefore = readFile(identityFile()).bytes;
  const struct {
    const char* name;
    std::string newName;
    std::string newPronoun;
    std::string error;
  } cases[] = {
      {"41 characters", std::string(41, 'x'), "她", "名字太长了（最多 40 个字）"},
      {"41 Chinese characters", [] { std::string s; for (int i = 0; i < 41; ++i) s += "满"; return s; }(), "她",
       "名字太长了（最多 40 个字）"},
      {"17-character pronoun", "小满", std::string(17, 'p'), "代词太长了（最多 16 个字）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<IdentityView> got = WriteIdentity(host, cfg, c.newName, c.newPronoun);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), c.error);
    EXPECT_EQ(soul(), soulBefore);
    EXPECT_EQ(readFile(identityFile()).bytes, identityBefore);
  }
  // The name is 42 characters long with its two spaces, so it passes only because trimming comes
  // before the count.
  EXPECT_TRUE(WriteIdentity(host, cfg, std::string(40, 'x') + "  ", std::string(16, 'p')).ok()) << "at the limits";
}

TEST_F(IdentityStoreTest, RenamingACustomisedFileOnlyPatchesIt) {
  // Only the first line can be the title: a heading on the second line is left alone. The title
  // keeps its own line ending, and a file without a title still has the pronoun line of its pack
  // block changed from 「她」 to 「他」.
  const struct {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"title line renamed, the rest byte for byte", "# 阿青\r\n我的设定  \n\n\t缩进\n", "# 小满\r\n我的设定  \n\n\t缩进\n"},
      {"no title line: untouched", "我的设定\n# 第二行\n", "我的设定\n# 第二行\n"},
      {"block pronoun line updated", "我的设定\n\n" + std::string(kBlockWithHer) + "\n",
       "我的设定\n\n" + updateCharacterPackBlockPronoun(kBlockWithHer, "他") + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty hash and a text without the generated marker make the file customised. Both files
    // are written again for each row because the previous rename changed them.
    writeIdentity(R"({"name":"阿青","pronoun":"她","soul_hash":""})");
    writeSoul(c.text);
    const IdentityView view = rename("小满", "他");
    EXPECT_EQ(soul(), c.want);
    EXPECT_TRUE(view.soulCustomized);
    // If the patched text got a hash of its own, it would look generated and a later rename could
    // replace the user's words.
    EXPECT_EQ(storedIdentity()["soul_hash"], "") << "the hash stays";
  }
}

TEST_F(IdentityStoreTest, PronounChangesReachTheBlock) {
  writeSoul(renderSOUL("TA", "TA") + "\n" + kBlockWithHer + "\n");  // generated: marker and no hash
  // The block has no pronoun line for 「TA」, so the 「她」 line goes while the rest is carried into
  // the regenerated text.
  rename("小满", "TA");
  EXPECT_EQ(soul(), renderSOUL("小满", "TA") + "\n" +
                        "<!-- VELKIN_CHARACTER_PACK_START -->\n## 角色包人设与说话习惯\n- 核心人设：温和\n"
                        "<!-- VELKIN_CHARACTER_PACK_END -->\n");
  // The file with its block still counts as generated, because the stored hash covers the block
  // too. The line that comes back makes the block equal kBlockWithHer again.
  rename("小满", "她");
  EXPECT_EQ(soul(), renderSOUL("小满", "她") + "\n" + kBlockWithHer + "\n") << "inserted after the heading";
  EXPECT_EQ(storedIdentity()["soul_hash"], hashText(soul()));
}

TEST_F(IdentityStoreTest, SavesTheUsersOwnText) {
  rename("小满", "她");
  const IdentityView view = save("# 小满\r\n第一行\r第二行\r\n\r\n");
  EXPECT_EQ(soul(), "# 小满\n第一行\n第二行\n\n");
  EXPECT_TRUE(view.soulCustomized);
  EXPECT_EQ(view.soulContent, soul());

  save("没有结尾换行");
  EXPECT_EQ(soul(), "没有结尾换行\n");

  std::string longest;
  for (int i = 0; i < 8000; ++i) longest += "字";
  // Exactly 8000 characters pass although they take 24000 bytes in UTF-8, and the newline added on
  // saving is not counted.
  save(longest);
  EXPECT_EQ(soul(), longest + "\n");
  const IdentityView read = ReadIdentityView(host, cfg);
  // The preview is cut by characters: 字 takes 3 bytes, so 300 characters are the first 900 bytes.
  EXPECT_EQ(read.soulPreview, longest.substr(0, 300 * 3) + "…");

  const struct {
    const char* name;
    std::string content;
    std::string error;
  } refused[] = {
      {"blank", " \r\n\t ", "人格设定内容不能为空"},
      {"empty", "", "人格设定内容不能为空"},
      {"8001 characters", longest + "x", "人格设定最多 8000 字"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const Result<IdentityView> got = WriteSOUL(host, cfg, c.content, false);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), c.error);
    EXPECT_EQ(soul(), longest + "\n");
  }
}

TEST_F(IdentityStoreTest, ResetRegeneratesAndKeepsTheBlock) {
  writeIdentity(R"({"name":"小满","pronoun":"他","soul_hash":""})");
  writeSoul("# 我自己写的\n\n" + std::string(kBlockWithHer) + "\n");
  ASSERT_TRUE(ReadIdentityView(host, cfg).soulCustomized);

  // Name and pronoun come from the stored identity, which is why the block's 「她」 line turns into
  // 「他」.
  const IdentityView view = save("ignored", /*reset=*/true);
  const std::string want = renderSOUL("小满", "他") + "\n" + updateCharacterPackBlockPronoun(kBlockWithHer, "他") + "\n";
  EXPECT_EQ(soul(), want);
  EXPECT_FALSE(view.soulCustomized);
  EXPECT_EQ(storedIdentity()["soul_hash"], hashText(want));

  rename("阿青", "他");
  EXPECT_EQ(soul(), regenerateSOUL("阿青", "他", want)) << "generated again, so a rename regenerates";
}

TEST_F(IdentityStoreTest, AFileThatEqualsTheGeneratedTextCountsAsGenerated) {
  rename("小满", "她");
  save(renderSOUL("小满", "她"));
  EXPECT_FALSE(ReadIdentityView(host, cfg).soulCustomized);
}

// Each write holds the identity lock from its read of the current state to its last write, so
// a rename that found the file generated can never regenerate over a save that came between.
TEST_F(IdentityStoreTest, ARenameRacingAPersonaSaveNeverRegeneratesOverIt) {
  for (int i = 0; i < 20; ++i) {
    const std::string own = "我自己的设定 " + std::to_string(i) + "\n";
    // Starts each round from a generated file, the state in which a rename regenerates; the round
    // before left the user's text there.
    save("", /*reset=*/true);
    std::thread saver([&] { EXPECT_TRUE(WriteSOUL(host, cfg, own, false).ok()); });
    std::thread renamer([&] { EXPECT_TRUE(WriteIdentity(host, cfg, "小满", "她").ok()); });
    saver.join();
    renamer.join();
    // Both orders must end in the saved text. If the rename goes first, the save replaces its
    // result; if the save goes first, the rename finds a customised file, and a text with neither
    // title line nor block has nothing to patch.
    EXPECT_EQ(soul(), own) << "round " << i;
  }
}

// An unreadable SOUL.md is never regenerated over; the fake host fails its reads while writes
// would still succeed, so any write would show.
TEST(IdentityStoreUnreadableSoul, SurvivesRenamesResetsAndPacks) {
  FakeWslHost host;
  Config cfg;
  const std::string soul = cfg.profile + "/SOUL.md";
  host.addFile(cfg.distro, soul, "# 我的\n");
  host.failReads(cfg.distro, soul, "open SOUL.md: input/output error");

  // The rename still stores the identity; SOUL.md is left alone, so no hash is recorded for it.
  const Result<IdentityView> renamed = WriteIdentity(host, cfg, "小满", "她");
  ASSERT_TRUE(renamed.ok()) << renamed.error();
  EXPECT_EQ(renamed->identity.name, "小满");
  EXPECT_EQ(renamed->identity.soulHash, "");
  EXPECT_FALSE(renamed->soulCustomized) << "an unreadable file counts as not customised";
  EXPECT_EQ(renamed->soulContent, renderSOUL("小满", "她"));
  EXPECT_EQ(host.content(cfg.distro, soul), "# 我的\n");

  // A reset keeps the pack block of the old text, so when that text cannot be read it has to stop
  // with the read error.
  const Result<IdentityView> reset = WriteSOUL(host, cfg, "", true);
  ASSERT_FALSE(reset.ok());
  EXPECT_EQ(reset.error(), "open SOUL.md: input/output error");
  const Result<IdentityView> packed =
      SyncCharacterPackToIdentityAndSOUL(host, cfg, {{"name", "阿青"}, {"persona", {{"core", "温和"}}}});
  ASSERT_FALSE(packed.ok());
  EXPECT_EQ(packed.error(), "open SOUL.md: input/output error");
  EXPECT_EQ(host.content(cfg.distro, soul), "# 我的\n");
  // The old name shows that the failed pack did not store its own 「阿青」 before it reached SOUL.md.
  EXPECT_EQ(ReadIdentity(host, cfg).name, "小满") << "a refused pack leaves the identity as it was";

  ASSERT_TRUE(WriteSOUL(host, cfg, "新的设定", false).ok()) << "the user's own text replaces it";
  EXPECT_EQ(host.content(cfg.distro, soul), "新的设定\n");
}

}  // namespace
}  // namespace velkin
