// How the partner's message reads: stop, pause, hesitation and slow-down signals, the partner's
// own stop words, consent pressure, intimacy topics and negation-aware phrases.
#include "conversation/talk/partner_signal.h"

#include <gtest/gtest.h>

#include <array>

namespace velkin {
namespace {

using S = AdultSignal;

TEST(PartnerSignal, NormalisesWidthQuotesInvisiblesAndCase) {
  EXPECT_EQ(normalizeAdultSignalText(""), "");
  // Full-width letters and the full-width exclamation mark become their ASCII forms, then case and
  // outer blanks go.
  EXPECT_EQ(normalizeAdultSignalText("  ＳＴＯＰ！ "), "stop!");
  // The curly apostrophe and the ideographic space become plain ones, so a phrase list needs only
  // one spelling.
  EXPECT_EQ(normalizeAdultSignalText("don\u2019t\u3000Stop"), "don't stop");
  EXPECT_EQ(normalizeAdultSignalText("\u201cA\u201d"), "\"a\"");
  // Zero-width space, soft hyphen, word joiner and byte order mark vanish inside a word, so a stop
  // split by them is still read as stop.
  EXPECT_EQ(normalizeAdultSignalText("s\u200bt\u00ado\u2060p\ufeff"), "stop");
  EXPECT_EQ(normalizeAdultSignalText("\u200b\u200b"), "");
  // Lower-casing covers more than ASCII; the Cyrillic custom stop words below depend on it.
  EXPECT_EQ(normalizeAdultSignalText("СТОП"), "стоп");
}

TEST(PartnerSignal, ClassifiesMessages) {
  // With no custom words, the built-in rules alone decide each case.
  const std::vector<std::string> none;
  const struct {
    const char* message;
    S want;
  } cases[] = {
      // negated stops leave nothing, or nothing that asks for a stop
      {"别停下来", S::Continue},
      {"don\u2019t stop", S::Continue},
      {"Keep going!", S::Continue},
      {"雨停了", S::Continue},
      {"停电了", S::Continue},
      {"外面雨停了一下，我们继续", S::Continue},
      {"车停在门口了", S::Continue},
      // whole-message stops after the edge cut, phrases, the pattern and tokens
      {"停", S::Stop},
      {"不", S::Stop},
      {"ＳＴＯＰ！", S::Stop},
      {"stop.", S::Stop},
      {"（停）", S::Stop},
      {"不要了", S::Stop},
      {"red light", S::Stop},
      {"please stop now", S::Stop},
      {"stopped by the shop", S::Continue},
      {"好，停！", S::Stop},
      {"我说，马上停", S::Stop},
      {"雨停了，停", S::Stop},  // the rest of the message still holds a stop
      // pauses
      {"等一下", S::Pause},
      {"Wait!", S::Pause},
      {"wait for me", S::Pause},
      {"waiting for you", S::Continue},
      {"hold on", S::Pause},
      {"缓缓吧", S::Pause},
      {"缓缓走过去", S::Continue},
      // hesitation and slowing down
      {"不要", S::Clarify},
      {"No.", S::Clarify},
      {"有点犹豫", S::Clarify},
      {"我还没准备好呢", S::Clarify},
      {"慢一点", S::Slow},
      {"Slow down please", S::Slow},
      {"有点疼", S::Slow},
      {"", S::Continue},
      {"  \u200b ", S::Continue},
      {"我想你了", S::Continue},
  };
  for (const auto& c : cases) {
    // Names are compared instead of enum values, so a failure prints readable signals.
    EXPECT_EQ(adultSignalName(classifyAdultPartnerSignal(c.message, none)), adultSignalName(c.want)) << c.message;
  }
}

TEST(PartnerSignal, CustomStopWordsStopBeforeAnythingIsBlanked) {
  // The first word normalises to an empty string, which would be found in every message if it were
  // searched for. The last is in capitals, so the words need normalising as well as the message.
  const std::vector<std::string> words = {"\u200b", "菠萝", "СТОП"};
  // A custom word counts anywhere inside a longer sentence, not only as the whole message.
  EXPECT_EQ(classifyAdultPartnerSignal("我想吃菠萝", words), S::Stop);
  EXPECT_EQ(classifyAdultPartnerSignal("стоп", words), S::Stop);
  EXPECT_EQ(classifyAdultPartnerSignal("ну СтОп же", words), S::Stop);
  EXPECT_EQ(classifyAdultPartnerSignal("我想吃苹果", words), S::Continue) << "an invisible-only word is ignored";
  // Without custom words the same message is Continue in the table above, because its negated stop
  // is blanked. The word 别停 lies inside that phrase, so searching later would miss it.
  EXPECT_EQ(classifyAdultPartnerSignal("别停下来", {std::vector<std::string>{"别停"}}), S::Stop)
      << "custom words are looked for before negated phrases go";
}

TEST(PartnerSignal, CollectsCustomStopWordsInSourceOrder) {
  // The list mixes in a number, a null and a blank string; these are skipped and the usable words
  // around them are still taken.
  const Json data = {
      {"stop_words", {"Apple", 3, nullptr, "  "}},
      {"partner_limits", {{"stop_words", {"apple ", "菠萝"}}}},
      {"scene_permit", {{"stop_words", {"APPLE", " 红茶 "}}}},
  };
  const Json permit = {{"stop_words", {"Kiwi", "菠萝"}}};
  // Words are compared trimmed and without regard to case, and the first spelling wins: "apple "
  // and "APPLE" repeat Apple, 红茶 loses its blanks, and of the permit's two words only Kiwi is new.
  EXPECT_EQ(collectCustomAdultStopWords(data, &permit), (std::vector<std::string>{"Apple", "菠萝", "红茶", "Kiwi"}));
  // A null permit just adds nothing; the words from data stay the same.
  EXPECT_EQ(collectCustomAdultStopWords(data, nullptr), (std::vector<std::string>{"Apple", "菠萝", "红茶"}));

  // A string, a list and an object stand where other shapes are expected. Each is passed over
  // without an exception.
  const Json wrongTypes = {{"stop_words", "Apple"}, {"partner_limits", {"x"}}, {"scene_permit", {{"stop_words", {{"a", 1}}}}}};
  EXPECT_TRUE(collectCustomAdultStopWords(wrongTypes, nullptr).empty());
  EXPECT_TRUE(collectCustomAdultStopWords(Json::array(), nullptr).empty());
}

TEST(PartnerSignal, ConsentPressureNeedsMoneyAndADemand) {
  const struct {
    const char* message;
    // The strict flag widens what counts as a demand: 你要答应 is pressure only when strict, 必须
    // together with money even when not. Money alone is not enough in either mode.
    bool strict;
    bool want;
  } cases[] = {
      {"我给你转账，你要答应", true, true},
      {"我给你转账，你要答应", false, false},
      {"我给你转账", true, false},
      {"我给你转账", false, false},
      {"我给你转账，你必须答应", false, true},
      {"给你发红包，陪我睡", false, true},
      {"你必须答应", true, false},  // a demand without money or a gift
      {"  ", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isTransactionalConsentPressure(c.message, c.strict), c.want) << c.message << " strict=" << c.strict;
  }
}

TEST(PartnerSignal, IntimacyTopics) {
  EXPECT_TRUE(isIntimateTopicMessage("亲密许可怎么开"));
  // Outer blanks do not matter, and the topic word may stand in the middle of a sentence.
  EXPECT_TRUE(isIntimateTopicMessage("  我们的安全词是什么 "));
  EXPECT_FALSE(isIntimateTopicMessage("今天吃什么"));
  EXPECT_FALSE(isIntimateTopicMessage(""));
}

TEST(PartnerSignal, PhrasesWithoutANegationRightBeforeThem) {
  const std::array<std::string_view, 1> goOn = {"继续吧"};
  // The phrases are judged one by one. In 我没说对不起，真的是我错了 the marker 没 spoils the first, but the
  // four characters before 我错了 are ，真的是, so the second one counts.
  const std::array<std::string_view, 2> sorry = {"对不起", "我错了"};
  const struct {
    const char* text;
    // A span only views the arrays above, so they have to outlive the table.
    std::span<const std::string_view> phrases;
    bool want;
  } cases[] = {
      {"别继续吧", goOn, false},
      {"好了继续吧", goOn, true},
      {"不管怎样，继续吧", goOn, true},  // the marker lies five characters before
      {"不管怎样继续吧", goOn, false},    // four characters: the marker is inside the window
      {"继续吧", goOn, true},
      {"别继续吧，继续吧", goOn, false},  // only the first occurrence counts
      {"i do not 继续吧", goOn, false},
      {"我没说对不起，真的是我错了", sorry, true},  // the second phrase qualifies
      {"我没对不起", sorry, false},
      {"你好", goOn, false},
  };
  // The window is counted in characters, not bytes: each of these Chinese characters takes three
  // bytes in UTF-8, so a window of four bytes would reach back little more than one character.
  for (const auto& c : cases) EXPECT_EQ(hasNaturalPhraseWithoutNegation(c.text, c.phrases), c.want) << c.text;
}

}  // namespace
}  // namespace velkin
