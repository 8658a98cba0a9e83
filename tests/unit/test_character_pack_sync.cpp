// Applying character packs to a profile folder of this machine: pack documents in, SOUL.md and
// the identity file out.
#include "conversation/identity/character_pack_sync.h"

#include "common/config.h"
#include "conversation/identity/persona_text.h"
#include "common/files.h"
#include "common/text.h"
#include "platform/wsl_host.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// The expected SOUL.md texts are built from these literals and not from constants of the code
// under test, so a change to a marker or to the heading there makes the comparisons fail.
constexpr const char* kStart = "<!-- VELKIN_CHARACTER_PACK_START -->";
constexpr const char* kHeading = "## 角色包人设与说话习惯";
constexpr const char* kEnd = "<!-- VELKIN_CHARACTER_PACK_END -->";

// `lines` must end in its own newline, because the end marker is attached directly to it. Nothing
// follows the marker: callers add the newline that closes the file.
std::string block(const std::string& lines) {
  return std::string(kStart) + "\n" + kHeading + "\n" + lines + kEnd;
}

// Repeats whole units, so 7920 times "长" is 7920 characters but 23760 bytes in UTF-8. The name and
// file limits tested below count characters.
std::string repeated(const std::string& unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

// A "before" file set to nullopt is not created. When wantSoul is nullopt the loop stops once
// SOUL.md is found missing, so the want fields after it are not compared.
struct PackCase {
  const char* name;
  std::optional<std::string> identityFile;  // before
  std::optional<std::string> soulFile;      // before
  Json pack;
  std::optional<std::string> wantSoul;      // after (nullopt: still missing)
  std::string wantName;
  std::string wantPronoun;
  bool wantGenerated;                       // the stored hash is that of the new SOUL.md
};

TEST(CharacterPackSync, AppliesPackDocuments) {
  // CRLF endings and surplus blank lines: the expected texts have plain LF and one blank line
  // before the new block.
  const std::string customised = "# 阿青\r\n我自己写的设定\r\n\r\n\r\n";
  const std::string oldBlock = block("- 代词约定：提及本个体时使用「他」。\n- 核心人设：旧的\n");
  const std::string longText = "# 阿青\n" + repeated("长", 7920) + "\n";
  // The hash below covers the whole file, old block included. That match is what lets the sync
  // render the file anew; the customised cases store no hash and keep their own text.
  const std::string generated = renderSOUL("阿青", "他") + "\n" + oldBlock + "\n";
  const std::string generatedIdentity =
      R"({"name":"阿青","pronoun":"他","soul_hash":")" + hashText(generated) + R"("})";
  // The pronoun line follows the pronoun in force after the sync, not the pack alone: the second
  // case takes 他 from the identity file, while TA yields no such line.
  const PackCase cases[] = {
      {"fresh profile, the pack member", std::nullopt, std::nullopt,
       {{"pack", {{"name", "小满"}, {"pronouns", {{"subject", "她"}}}, {"persona", {{"core", "温和"}}}}}},
       renderSOUL("小满", "她") + "\n" + block("- 代词约定：提及本个体时使用「她」。\n- 核心人设：温和\n") + "\n", "小满", "她",
       true},
      {"generated file: regenerated with the new block", generatedIdentity, generated, {{"persona", {{"speaking_habits", Json::array({"慢", "稳"})}}}},
       renderSOUL("阿青", "他") + "\n" + block("- 代词约定：提及本个体时使用「他」。\n- 说话习惯：慢；稳\n") + "\n", "阿青",
       "他", true},
      {"customised: title renamed, old block replaced, hash kept", R"({"name":"阿青","pronoun":"他"})",
       customised + oldBlock + "\r\n", {{"display_name", "小满"}, {"pronoun", "她"}, {"tone", "x"}, {"persona_core", "新的"}},
       "# 小满\n我自己写的设定\n\n" + block("- 代词约定：提及本个体时使用「她」。\n- 核心人设：新的\n") + "\n", "小满", "她",
       false},
      {"customised: a pack without core and habits removes the block", R"({"name":"阿青","pronoun":"他"})",
       customised + oldBlock, {{"name", "小满"}}, "# 小满\n我自己写的设定\n", "小满", "他", false},
      {"customised: no name in the pack keeps the title", R"({"name":"TA","pronoun":"TA"})", customised,
       {{"persona", {{"core", "c"}}}}, "# 阿青\n我自己写的设定\n\n" + block("- 核心人设：c\n") + "\n", "TA", "TA", false},
      {"a 50-character name applies its first 40", std::nullopt, std::nullopt,
       {{"display_name", repeated("名", 50)}}, renderSOUL(repeated("名", 40), "TA"), repeated("名", 40), "TA", true},
      {"cut to 8000 characters and a newline, the end marker with them", R"({"name":"阿青","pronoun":"TA"})", longText,
       {{"persona", {{"core", repeated("核", 30)}}}},
       "# 阿青\n" + repeated("长", 7920) + "\n\n" + kStart + "\n" + kHeading + "\n- 核心人设：" + repeated("核", 15) + "\n",
       "阿青", "TA", false},
      {"not an object: nothing written", std::nullopt, std::nullopt, Json::array({{{"name", "x"}}}), std::nullopt, "TA",
       "TA", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LocalWslHost host;
    Config cfg;
    cfg.distro = host.distroName();
    cfg.profile = joinPath(dir.path(), "profile");
    const std::string identityFile = joinPath(cfg.profile, ".velkin-desktop.json");
    const std::string soulFile = joinPath(cfg.profile, "SOUL.md");
    ASSERT_TRUE(makeDirs(cfg.profile).ok());
    if (c.identityFile) {
      ASSERT_TRUE(writeFileAtomic(identityFile, *c.identityFile).ok());
    }
    if (c.soulFile) {
      ASSERT_TRUE(writeFileAtomic(soulFile, *c.soulFile).ok());
    }
    // Read before the sync, because a customised file must come out with its stored hash
    // unchanged.
    const Identity before = ReadIdentity(host, cfg);

    const Result<IdentityView> view = SyncCharacterPackToIdentityAndSOUL(host, cfg, c.pack);
    // Holds for the pack that is not an object as well: it is ignored with success, not reported
    // as an error.
    ASSERT_TRUE(view.ok()) << view.error();

    const FileRead soul = readFile(soulFile);
    if (!c.wantSoul) {
      EXPECT_EQ(soul.state, ReadState::missing);
      continue;
    }
    ASSERT_TRUE(soul.ok());
    EXPECT_EQ(soul.bytes, *c.wantSoul);
    // The one extra character is the newline put after the cut.
    EXPECT_LE(runeCount(soul.bytes), kMaxSoulRunes + 1);
    const Identity after = ReadIdentity(host, cfg);
    EXPECT_EQ(after.name, c.wantName);
    EXPECT_EQ(after.pronoun, c.wantPronoun);
    // The hash must match the bytes on disk, or the next sync would take a generated file for a
    // customised one.
    EXPECT_EQ(after.soulHash, c.wantGenerated ? hashText(soul.bytes) : before.soulHash);
    EXPECT_EQ(view->identity.name, c.wantName);
    EXPECT_EQ(view->soulCustomized, !c.wantGenerated);
  }
}

TEST(CharacterPackSync, ACutBlockIsReadToTheEndOfTheFile) {
  // The shape left by a cut at the length limit: a start marker without its end marker.
  const std::string text = "前文\n\n" + std::string(kStart) + "\n" + kHeading + "\n- 核心人设：被截断";
  EXPECT_EQ(extractCharacterPackBlock(text), std::string(kStart) + "\n" + kHeading + "\n- 核心人设：被截断");
  // Of the two newlines before the block one stays, so the remaining text still ends its last
  // line.
  EXPECT_EQ(stripCharacterPackBlock(text).text, "前文\n");
}

}  // namespace
}  // namespace velkin
