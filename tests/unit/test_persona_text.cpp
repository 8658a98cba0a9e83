// The persona file's text: the template, what counts as generated, and the character pack block.
#include "conversation/identity/persona_text.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// SHA-256 of the neutral template and of the template for 小满 / 她, taken from the template's
// own wording: any changed byte of it shows here.
constexpr const char* kNeutralTemplateHash = "2cb2831f36909a4e77bcf552704d620a04ed7cf828ba053b72d2160d6a10ccd2";
// An edit to wording that both renderings share changes both hashes, so the two constants have to
// be replaced together.
constexpr const char* kXiaomanHerHash = "4bd655678c4b0a4b10359dc9b2b4d2c7a9b119f7ac36d501165f17a1d5cf134d";

// Equals what renderCharacterPackBlock gives for 她, 温和 and no habits. It ends at the end marker
// without a newline, so the cases below add the line ends they need.
constexpr const char* kBlock =
    "<!-- VELKIN_CHARACTER_PACK_START -->\n"
    "## 角色包人设与说话习惯\n"
    "- 代词约定：提及本个体时使用「她」。\n"
    "- 核心人设：温和\n"
    "<!-- VELKIN_CHARACTER_PACK_END -->";

// In a text without a newline, find gives npos, npos + 1 wraps to 0, and the whole text comes
// back.
std::string afterFirstLine(const std::string& text) { return text.substr(text.find('\n') + 1); }

TEST(PersonaTemplate, RendersTheTemplateForNameAndPronoun) {
  const std::string neutral = renderSOUL("TA", "TA");
  // The hash only tells that some byte changed; the two checks after it show whether the opening
  // or the closing line moved.
  EXPECT_EQ(hashText(neutral), kNeutralTemplateHash);
  EXPECT_TRUE(neutral.starts_with("你是这个实例的数字个体，名字与人格由使用者自己设定。\n"));
  EXPECT_TRUE(neutral.ends_with("不知道就说不知道。\n"));
  EXPECT_EQ(renderSOUL("", " "), neutral) << "blank counts as not set";

  const std::string her = renderSOUL("小满", "她");
  EXPECT_EQ(hashText(her), kXiaomanHerHash);
  // A pronoun that is set adds a second line after the name line.
  EXPECT_TRUE(her.starts_with("你叫小满。使用者这样称呼你。\n别人提到你的时候，用「她」。\n"));

  const std::string nameOnly = renderSOUL("小满", "TA");
  EXPECT_TRUE(nameOnly.starts_with("你叫小满。使用者这样称呼你。\n"));
  // The first lines differ by the name, so only what follows them can be compared.
  EXPECT_EQ(afterFirstLine(nameOnly), afterFirstLine(neutral)) << "no pronoun line for TA";
}

TEST(PersonaTemplate, TellsGeneratedFromCustomised) {
  // Its hash also serves as the stored hash in the later cases, including those whose text is
  // another template.
  const std::string generated = renderSOUL("小满", "她");
  const struct {
    const char* name;
    std::string text;
    // The hash stored when the file was last generated; empty means none was stored.
    std::string hash;
    bool customized;
  } cases[] = {
      {"no hash, marker", renderSOUL("TA", "TA"), "", false},
      {"no hash, own text", "# 小满\n我的设定\n", "", true},
      {"no hash, a name's template has no marker", generated, "", true},
      {"hash of the text", generated, hashText(generated), false},
      {"text changed since", generated + "多一行\n", hashText(generated), true},
      {"marker does not matter once hashed", renderSOUL("TA", "TA") + "多一行\n", hashText(generated), true},
      // What a rename cut short between its two writes leaves: a template whose hash was not stored.
      {"a name's own template, other hash", renderSOUL("阿青", "他"), hashText(generated), false},
      {"the neutral template, other hash", renderSOUL("TA", "TA"), hashText(generated), false},
      {"own template with its pack block", regenerateSOUL("阿青", "他", std::string(kBlock)), hashText(generated), false},
      {"template of another pronoun than its line names", renderSOUL("阿青", "他") + "别人提到你的时候，用「她」。\n",
       hashText(generated), true},
      {"template edited in its body", renderSOUL("阿青", "他").substr(0, 60), hashText(generated), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a stored hash only the marker in the neutral template tells a generated text. With
    // one, a text counts as generated if its hash matches or if it is exactly a template that some
    // name and pronoun would give, with or without a pack block.
    EXPECT_EQ(isCustomizedSoulText(c.text, c.hash), c.customized);
  }
}

TEST(CharacterPackBlock, ExtractsTheBlock) {
  // The markers are spelled out here instead of using kPackBlockStart and kPackBlockEnd, so a
  // changed constant fails these cases.
  const std::string start = "<!-- VELKIN_CHARACTER_PACK_START -->";
  const std::string end = "<!-- VELKIN_CHARACTER_PACK_END -->";
  const struct {
    const char* name;
    std::string text;
    std::string block;
  } cases[] = {
      {"none", "# 小满\n正文\n", ""},
      {"between the markers", "正文\n\n" + std::string(kBlock) + "\n尾巴\n", kBlock},
      {"no end marker: to the end, trimmed", "正文\n" + start + "\n## h\n- 核心人设：x\n\n", start + "\n## h\n- 核心人设：x"},
      {"an end marker before the start does not count", end + "\n" + start + "\nabc", start + "\nabc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The end marker is searched for after the start marker only. When there is none, the block
    // runs to the end of the text and loses its trailing line ends.
    EXPECT_EQ(extractCharacterPackBlock(c.text), c.block);
  }
}

TEST(CharacterPackBlock, UpdatesPronounLines) {
  // The pieces fit together as head + line + tail, which is kBlock with the other pronoun. head
  // and line end in a newline, tail does not.
  const std::string head = "<!-- VELKIN_CHARACTER_PACK_START -->\n## 角色包人设与说话习惯\n";
  const std::string tail = "- 核心人设：温和\n<!-- VELKIN_CHARACTER_PACK_END -->";
  const std::string line = "- 代词约定：提及本个体时使用「他」。\n";
  const struct {
    const char* name;
    std::string block;
    std::string pronoun;
    std::string want;
  } cases[] = {
      {"empty stays empty", "", "他", ""},
      {"replaced", kBlock, "他", head + line + tail},
      {"every pronoun line", head + "  - 代词约定：A\n" + tail + "\n- 代词约定：B", "他",
       head + line + tail + "\n- 代词约定：提及本个体时使用「他」。"},
      {"dropped for TA", kBlock, "TA", head + tail},
      {"dropped for blank", kBlock, "", head + tail},
      {"inserted after the heading", head + tail, "他", head + line + tail},
      {"not inserted for TA", head + tail, "TA", head + tail},
      {"CR LF made LF", "<!-- VELKIN_CHARACTER_PACK_START -->\r\n## 角色包人设与说话习惯\r\n- 核心人设：温和\r\n"
                        "<!-- VELKIN_CHARACTER_PACK_END -->", "他", head + line + tail},
      {"no heading: nothing to insert after", "<!-- VELKIN_CHARACTER_PACK_START -->\n" + tail, "他",
       "<!-- VELKIN_CHARACTER_PACK_START -->\n" + tail},
      {"end marker on the pronoun line stays", head + "- 代词约定：A<!-- VELKIN_CHARACTER_PACK_END -->", "他",
       head + "- 代词约定：提及本个体时使用「他」。<!-- VELKIN_CHARACTER_PACK_END -->"},
      {"end marker on a dropped pronoun line keeps a line", head + "- 代词约定：A<!-- VELKIN_CHARACTER_PACK_END -->",
       "TA", head + "<!-- VELKIN_CHARACTER_PACK_END -->"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A pronoun line is rewritten as a whole, so indentation in front of it goes, as in the case
    // with two such lines. What must survive is an end marker on the same line: losing it would
    // let the block run on into the user's text.
    EXPECT_EQ(updateCharacterPackBlockPronoun(c.block, c.pronoun), c.want);
  }
}

TEST(CharacterPackBlock, StripsTheBlock) {
  const std::string start = "<!-- VELKIN_CHARACTER_PACK_START -->";
  const struct {
    const char* name;
    std::string text;
    std::string want;
    // Kept apart from the text, since an empty text can come from a file that held only the block.
    bool found;
  } cases[] = {
      {"none", "正文\r\n", "正文\r\n", false},
      {"text on both sides", "正文 \r\n\n" + std::string(kBlock) + "\r\n\n尾巴\n", "正文\n\n尾巴\n", true},
      {"text before only", "正文\n\n" + std::string(kBlock) + "\n", "正文\n", true},
      {"text after only", std::string(kBlock) + "\n尾巴", "尾巴", true},
      {"only the block", std::string(kBlock) + "\n", "", true},
      {"no end marker", "正文\n\n" + start + "\n- 核心人设：x", "正文\n", true},
      {"no end marker, nothing before", start + "\nx", "\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StrippedSoul got = stripCharacterPackBlock(c.text);
    // The text before the block loses its trailing blanks, the text after it its leading ones, and
    // one blank line joins them. Without a block nothing is tidied, so the first case keeps its CR
    // LF.
    EXPECT_EQ(got.text, c.want);
    EXPECT_EQ(got.found, c.found);
  }
}

TEST(CharacterPackBlock, RendersAndAppendsABlock) {
  // An empty habit list writes no habit line at all.
  EXPECT_EQ(renderCharacterPackBlock("她", "温和", {}), kBlock);
  // TA gives no pronoun line and an empty core text no line either; the two habits are joined by
  // ；.
  EXPECT_EQ(renderCharacterPackBlock("TA", "", {"慢慢说", "爱用比喻"}),
            "<!-- VELKIN_CHARACTER_PACK_START -->\n## 角色包人设与说话习惯\n- 说话习惯：慢慢说；爱用比喻\n"
            "<!-- VELKIN_CHARACTER_PACK_END -->");
  // The three line ends shrink to one blank line before the block, and one newline follows it.
  EXPECT_EQ(appendCharacterPackBlock("正文\n\n\n", "B"), "正文\n\nB\n");

  // The old text gives only its pack block to the new one: 旧的 is gone, and the block's 她 has
  // become 他.
  const std::string regenerated = regenerateSOUL("小满", "他", "旧的\n\n" + std::string(kBlock) + "\n");
  EXPECT_EQ(regenerated, renderSOUL("小满", "他") + "\n" + updateCharacterPackBlockPronoun(kBlock, "他") + "\n");
  // Old text without a block adds nothing, not even the blank line that would stand before one.
  EXPECT_EQ(regenerateSOUL("小满", "他", "没有块\n"), renderSOUL("小满", "他"));
}

TEST(CustomisedPersona, PatchesTitleAndBlockOnly) {
  const struct {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"title renamed, other lines byte for byte", "# 阿青\n  我的设定 \t\n\n末行", "# 小满\n  我的设定 \t\n\n末行"},
      {"CR of the title kept", "# 阿青\r\n第二行\r\n", "# 小满\r\n第二行\r\n"},
      {"title only, no newline", "# 阿青", "# 小满"},
      {"lone-CR line ends: later lines kept", "# 阿青\r我的设定\r末行\r", "# 小满\r我的设定\r末行\r"},
      {"no title: untouched", "阿青的设定\n# 不是首行\n", "阿青的设定\n# 不是首行\n"},
      {"'#' without a space is no title", "#阿青\n", "#阿青\n"},
      {"block pronoun updated in place", "设定\n\n" + std::string(kBlock) + "\n尾巴\n",
       "设定\n\n" + updateCharacterPackBlockPronoun(kBlock, "他") + "\n尾巴\n"},
      {"a pronoun line holding the end marker: the text up to a later marker stays",
       "设定\n<!-- VELKIN_CHARACTER_PACK_START -->\n- 代词约定：她<!-- VELKIN_CHARACTER_PACK_END -->"
       "我的尾巴\r<!-- VELKIN_CHARACTER_PACK_END -->\n",
       "设定\n<!-- VELKIN_CHARACTER_PACK_START -->\n- 代词约定：提及本个体时使用「他」。"
       "<!-- VELKIN_CHARACTER_PACK_END -->我的尾巴\r<!-- VELKIN_CHARACTER_PACK_END -->\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All the cases are patched to the same name and pronoun. Outside the title and the block's
    // pronoun lines the user's text has to come back byte for byte, odd line ends and trailing
    // blanks included.
    EXPECT_EQ(patchCustomizedSOUL(c.text, "小满", "他"), c.want);
  }
  // A block that starts on the title line: only the name before its marker changes.
  const std::string markerOnTitle = "# 阿青" + std::string(kPackBlockStart) + "\n我的设定\n";
  // The marker ends the name here. Taking the whole line as the name would delete the marker and
  // turn the block's content into the user's own text.
  EXPECT_EQ(retitleSOUL(markerOnTitle, "小满"), "# 小满" + std::string(kPackBlockStart) + "\n我的设定\n");
  EXPECT_TRUE(patchCustomizedSOUL(markerOnTitle, "小满", "他").starts_with("# 小满" + std::string(kPackBlockStart)));
  // The block already says 他, so there is nothing to write, and the CR LF line ends around it are
  // not rewritten either.
  const std::string unchangedBlock = "设定\r\n\r\n" + updateCharacterPackBlockPronoun(kBlock, "他") + "\r\n";
  EXPECT_EQ(patchCustomizedSOUL(unchangedBlock, "小满", "他"), unchangedBlock) << "an unchanged block stays";
}

// Names, pronouns and pack texts come from the user and from the day service: none of them may
// end its line or open or close the pack block, or the user's own text would move in or out of it.
TEST(CustomisedPersona, ValuesStayOnTheirLineAndOutsideTheMarkers) {
  const std::string start(kPackBlockStart);
  const std::string end(kPackBlockEnd);
  const std::string own = "# 阿青\n\n她喜欢海边的清晨。\n";
  const struct {
    const char* name;
    std::string value;
    // The value as it should appear everywhere. CR LF becomes one space, not two, and a lone CR at
    // the end becomes a trailing space that stays.
    std::string written;
  } cases[] = {
      {"line feed", "小\n满", "小 满"},
      {"CR LF and lone CR", "小\r\n满\r", "小 满 "},
      {"start marker", "小" + start + "满", "小满"},
      {"end marker", end + "小满", "小满"},
      {"a marker that line breaks or another marker would make", "<!--\nVELKIN_CHARACTER_PACK_END -->小<!-- VELKIN_" +
                                                                    end + "CHARACTER_PACK_START -->满",
       "小满"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string renamed = retitleSOUL(own, c.value);
    // In the last case the line feed becomes a space and thereby completes an end marker, and
    // removing the inner end marker joins its two sides into a start marker. So line breaks go
    // first, and removal repeats until no marker is left.
    EXPECT_EQ(renamed, "# " + c.written + "\n\n她喜欢海边的清晨。\n");
    EXPECT_TRUE(renderSOUL(c.value, "她").starts_with("你叫" + c.written + "。使用者这样称呼你。\n"));
    // The template test has to recognise a text rendered from such a value, or the next rename
    // would take it for the user's own.
    EXPECT_TRUE(isOwnTemplateText(renderSOUL(c.value, c.value)));
    // The same value goes in as pronoun, core text and habit, the three places where it could end
    // a line or close the block early.
    const std::string block = renderCharacterPackBlock(c.value, c.value, {c.value});
    EXPECT_EQ(block, start + "\n## 角色包人设与说话习惯\n- 代词约定：提及本个体时使用「" + c.written + "」。\n- 核心人设：" +
                         c.written + "\n- 说话习惯：" + c.written + "\n" + end);
    const std::string withBlock = appendCharacterPackBlock(renamed, block) + "后记\n";
    // Patches with the value once more, then strips the block. Had the value opened or closed a
    // block anywhere, one of the user's two lines would be lost here or a piece of the block left
    // behind.
    EXPECT_EQ(stripCharacterPackBlock(patchCustomizedSOUL(withBlock, c.value, c.value)).text,
              "# " + c.written + "\n\n她喜欢海边的清晨。\n\n后记\n");
  }
}

}  // namespace
}  // namespace velkin
