/*
 * Pins down the shared text helpers on UTF-8 strings, where bytes and characters differ in number.
 * Counting, cutting, trimming, case mapping and title cleaning are each checked with ASCII next to
 * Chinese or accented text, and malformed bytes are fed to those that must survive them. The tests
 * share no state and can run in any order.
 */
#include "common/book_title.h"
#include "common/text.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

TEST(Text, CountsAndCutsInCharacters) {
  EXPECT_EQ(runeCount("héllo"), 5u);
  EXPECT_EQ(runeCount("雾汀世界"), 4u);
  EXPECT_EQ(truncateRunes("雾汀世界", 2), "雾汀");
  EXPECT_EQ(truncateRunes("ab", 5), "ab");
  EXPECT_EQ(lastRunes("雾汀世界", 2), "世界");
  EXPECT_EQ(lastRunes("ab", 5), "ab");
  EXPECT_EQ(lastRunes("ab", 0), "");
  EXPECT_EQ(runeCount("\xff\xfe"), 2u);  // invalid bytes count one each
}

// The limit covers the excerpt only; the ellipsis comes on top, so a cut result may exceed it by
// three bytes.
TEST(Text, CutsExcerptsAtWholeCharactersWithinTheByteLimit) {
  EXPECT_EQ(cutBytes("abc", 3), "abc");
  EXPECT_EQ(cutBytes("abcd", 3), "abc…");
  EXPECT_EQ(cutBytes("雾汀世界", 7), "雾汀…");  // 6 bytes: the third character would not fit whole
  EXPECT_EQ(cutBytes("雾汀世界", 6), "雾汀…");
  EXPECT_EQ(cutBytes("", 0), "");
  EXPECT_EQ(cutBytes("x", 0), "…");
}

TEST(Text, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trimSpace("  a b \t\n"), "a b");
  EXPECT_EQ(trimSpace("\u3000雾\u00a0"), "雾");
  EXPECT_EQ(trimSpace("   "), "");
  EXPECT_EQ(trimSpace("x"), "x");
}

TEST(Text, LowerCasesBeyondASCII) {
  EXPECT_EQ(toLowerUnicode("ÄBC Ω"), "äbc ω");
  EXPECT_EQ(toLowerASCII("ÄBC"), "Äbc");
  EXPECT_TRUE(equalFoldUnicode("Ubuntu-22.04", "ubuntu-22.04"));
}

// The dotless ı maps to a plain I, and an invalid byte becomes U+FFFD.
TEST(Text, CaseMappingBeyondASCII) {
  EXPECT_EQ(toLowerUnicode("\u212Aey"), "key") << "the Kelvin sign";
  EXPECT_EQ(toUpperUnicode("sick_care_cooldown"), "SICK_CARE_COOLDOWN");
  EXPECT_EQ(toUpperUnicode("ınvalıd ω"), "INVALID Ω");
  EXPECT_EQ(toUpperUnicode("\xff"), "\xEF\xBF\xBD");
}

TEST(Text, CollapsesWhiteSpaceToOneLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"  two \r\n\n words ", "two words"}, {"a\u3000\u00a0b", "a b"}, {"\t\n", ""}, {"one", "one"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(collapseWhiteSpace(in), want) << in;
}

// Marks are peeled from the ends, nested or unpaired, but a pair inside the title stays.
TEST(Text, BookTitlesLoseTheMarksTheyCarry) {
  const std::pair<const char*, const char*> cases[] = {
      {"海风与旧灯塔", "海风与旧灯塔"}, {"《海风与旧灯塔》", "海风与旧灯塔"}, {" 《《潮汐》》 ", "潮汐"},
      {"「『雾』」", "雾"}, {"《半个", "半个"}, {"《》", ""}, {"雾《中》的船", "雾《中》的船"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(bareBookTitle(in), want) << in;
}

TEST(Text, ReplacesInvalidUTF8) {
  EXPECT_EQ(toValidUTF8("a\xffz"), "a\xEF\xBF\xBDz");
  // A U+FFFD already in the text is valid.
  EXPECT_TRUE(isValidUTF8("雾 \xEF\xBF\xBD"));
  EXPECT_FALSE(isValidUTF8("\xed\xa0\x80"));  // a surrogate
}

// Only a complete mark at the very start goes, and only once.
TEST(Text, DropsOneLeadingByteOrderMark) {
  EXPECT_EQ(withoutBOM("\xEF\xBB\xBF{}"), "{}");
  EXPECT_EQ(withoutBOM("\xEF\xBB\xBF\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");
  EXPECT_EQ(withoutBOM("x\xEF\xBB\xBF"), "x\xEF\xBB\xBF");
  EXPECT_EQ(withoutBOM("\xEF\xBB"), "\xEF\xBB");
}

}  // namespace
}  // namespace velkin
