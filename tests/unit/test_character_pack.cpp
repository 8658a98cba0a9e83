// Reading a character pack document: value conversion, pronouns, and what a pack gives.
#include "conversation/identity/character_pack.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Checks how a loosely structured character pack is turned into a name, a pronoun, a core text and
// a list of habits. The first two tests cover the conversions of single values, to text and to a
// pronoun; the third runs whole documents through readCharacterPack. Packs may spell the same
// thing in several ways or with unexpected types, so the tables fix which source wins and show
// that unusable members are passed over without an error.
TEST(CharacterPackValues, ConvertsValuesToText) {
  // Only texts and lists of texts yield anything. Nested lists are flattened, so ["a", 3, [" b ",
  // "c"], null, {...}] gives three parts joined by "；", with the number, the null and the object
  // dropped.
  const struct {
    const char* name;
    Json value;
    std::string want;
  } cases[] = {
      {"text trimmed", " 温和 ", "温和"},
      {"list of texts, blanks dropped", Json::array({" 慢 ", "", "  ", "稳"}), "慢；稳"},
      {"mixed list converted member by member", Json::array({"a", 3, Json::array({" b ", "c"}), nullptr, {{"k", "v"}}}),
       "a；b；c"},
      {"number", 7, ""},
      {"object", {{"k", "v"}}, ""},
      {"null", nullptr, ""},
      {"bool", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(packValToString(c.value), c.want);
  }
}

TEST(CharacterPackValues, FindsAPronoun) {
  // A text of up to 16 characters stays whole; a longer one is cut before its first separator and
  // then, if need be, to 16. With 21 letters before the slash, both cuts apply. A separator in
  // first place would leave nothing, so there the text is only cut to 16. In an object the
  // reader's own order counts: "primary" wins over "default", and the empty "subject" is skipped.
  const struct {
    const char* name;
    Json value;
    std::string want;
  } cases[] = {
      {"short text", " 她 ", "她"},
      {"16 characters stay", "abcdefghijklmnop", "abcdefghijklmnop"},
      {"long text cut before the first separator", "she/her (and they/them on weekends)", "she"},
      {"full-width separators", "她，她的，她自己，以及更多的说明文字", "她"},
      {"space", "she her hers and then some more", "she"},
      {"separator first: cut to 16", "/abcdefghijklmnopqrstuvwxyz", "/abcdefghijklmno"},
      {"no separator: cut to 16", "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnop"},
      {"cut part still long: cut to 16", "abcdefghijklmnopqrstu/v", "abcdefghijklmnop"},
      {"object in member order", {{"default", "他"}, {"primary", "它"}, {"subject", ""}}, "它"},
      {"nested object", {{"pronoun", {{"third_person", "她"}}}}, "她"},
      {"list: first non-empty", Json::array({"", 5, Json::array({"  "}), "他"}), "他"},
      {"number", 1, ""},
      {"null", nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(extractPackPronoun(c.value), c.want);
  }
}

TEST(CharacterPackDocument, ReadsNamePronounCoreAndHabits) {
  const std::string fifty(50, 'x');
  // The name and the pronoun are optional, so a pack that lacks them can be told from one that
  // gives them, while a missing core is just an empty text. A "pack" member is used when it has
  // content and the document has no "persona" of its own. The name is looked for in the document,
  // then in the persona and then in the identity, and a blank one does not stop the search.
  const struct {
    const char* name;
    Json doc;
    std::optional<std::string> wantName;
    std::optional<std::string> wantPronoun;
    std::string wantCore;
    std::vector<std::string> wantHabits;
  } cases[] = {
      {"the pack member",
       {{"pack", {{"name", "小满"}, {"pronouns", {{"subject", "她"}}}, {"persona", {{"core", "温和"}}}}}},
       "小满", "她", "温和", {}},
      {"a document with persona is read itself",
       {{"pack", {{"name", "别的"}}}, {"persona", {{"name", "小满"}}}}, "小满", std::nullopt, "", {}},
      {"an empty pack member is passed over", {{"pack", Json::object()}, {"display_name", "阿青"}}, "阿青",
       std::nullopt, "", {}},
      {"name order: display_name first", {{"name", "c"}, {"character_name", "b"}, {"display_name", "a"}}, "a",
       std::nullopt, "", {}},
      {"name from the persona, then the identity", {{"identity", {{"name", "id"}}}, {"persona", {{"display_name", " "}}}},
       "id", std::nullopt, "", {}},
      {"50 characters cut to 40", {{"display_name", fifty}}, std::string(40, 'x'), std::nullopt, "", {}},
      {"long pronoun text gives she", {{"pronoun", "she/her, in every language there is"}}, std::nullopt, "she", "",
       {}},
      {"pronoun from the identity object", {{"identity", {{"pronouns", Json::array({"", "他"})}}}}, std::nullopt, "他",
       "", {}},
      {"empty persona: persona_summary", {{"persona", Json::object()}, {"persona_summary", {{"summary", "安静"}}}},
       std::nullopt, std::nullopt, "安静", {}},
      {"core order", {{"persona", {{"temperament", "t"}, {"description", "d"}}}}, std::nullopt, std::nullopt, "d", {}},
      {"persona_core when the persona has none", {{"persona", {{"x", 1}}}, {"persona_core", Json::array({"a", "b"})}},
       std::nullopt, std::nullopt, "a；b", {}},
      {"habits in order without repeats",
       {{"persona", {{"tone", "轻"}, {"speaking_habits", Json::array({"慢", "稳"})}, {"habits", " 轻 "}}},
        {"speech_style", "短句"},
        {"conversation", {{"rhythm", "慢；稳"}, {"catchphrases", Json::array({"嗯哼"})}}},
        {"address", {{"self_call", "我"}, {"call_partner", "你"}, {"partner_call", ""}, {"subject_calls_user", "他"}}}},
       std::nullopt, std::nullopt, "", {"慢；稳", "轻", "短句", "嗯哼", "日常自称「我」", "习惯称呼对方「你」"}},
      {"conversation as text", {{"conversation", " 随和 "}}, std::nullopt, std::nullopt, "", {"随和"}},
      {"members of unexpected types are passed over",
       {{"name", 5}, {"pronoun", {{"subject", 3}}}, {"persona", "不是对象"}, {"identity", Json::array({"x"})},
        {"address", "y"}, {"conversation", 9}, {"speaking_habits", {{"k", "v"}}}},
       std::nullopt, std::nullopt, "", {}},
      {"not an object", Json::array({1, 2}), std::nullopt, std::nullopt, "", {}},
      {"null", nullptr, std::nullopt, std::nullopt, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CharacterPackPersona got = readCharacterPack(c.doc);
    EXPECT_EQ(got.name, c.wantName);
    EXPECT_EQ(got.pronoun, c.wantPronoun);
    EXPECT_EQ(got.core, c.wantCore);
    // The order is part of the result: speaking_habits comes before tone although the document
    // lists tone first. Repeats are found after conversion, so the list ["慢", "稳"] and the rhythm
    // "慢；稳" count as one, as do "轻" and " 轻 ". The empty partner_call adds no sentence.
    EXPECT_EQ(got.habits, c.wantHabits);
  }
}

}  // namespace
}  // namespace velkin
