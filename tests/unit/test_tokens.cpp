/*
 * Checks the token helpers. Random values cannot be predicted, so they are tested by length,
 * alphabet and inequality; comparison, base64 and SHA-256 are tested with fixed inputs.
 */
#include "common/tokens.h"

#include <gtest/gtest.h>

#include <regex>

namespace velkin {
namespace {

TEST(Tokens, HexAndURLSafeShapes) {
  const std::string a = mustRandomHex(32);
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{64}")));
  EXPECT_NE(a, mustRandomHex(32));
  EXPECT_EQ(mustRandomHex(8).size(), 16u);
  auto t = randomToken(24);
  ASSERT_TRUE(t.ok());
  // Unpadded base64 turns 24 bytes into 32 characters. A request for 60 would need 80 but still
  // yields 32, while 3 bytes give 4.
  EXPECT_TRUE(std::regex_match(t.value(), std::regex("[A-Za-z0-9_-]{32}")));
  EXPECT_EQ(randomToken(60).value().size(), 32u);
  EXPECT_EQ(randomToken(3).value().size(), 4u);
}

TEST(Tokens, ConstantTimeComparison) {
  // Two empty strings do not match, so an unset token never equals an empty one.
  EXPECT_FALSE(constantTimeEq("", ""));
  EXPECT_FALSE(constantTimeEq("abc", ""));
  EXPECT_FALSE(constantTimeEq("abc", "abcd"));
  EXPECT_FALSE(constantTimeEq("abc", "abd"));
  EXPECT_TRUE(constantTimeEq("abc", "abc"));
}

TEST(Tokens, Base64RoundTrip) {
  for (std::string s : {"", "a", "ab", "abc", "雾汀\n{\"k\":1}"}) {
    auto back = base64Decode(base64Encode(s));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), s);
  }
  // Three characters are not a full group of four, so missing padding is refused.
  EXPECT_FALSE(base64Decode("abc").ok());
}

TEST(Tokens, Sha256OfKnownVectors) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // two blocks: the padding does not fit after 56 bytes
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  // The length is printed in place of the input, which can be 1000 characters long.
  for (const auto& c : cases) EXPECT_EQ(hexEncode(sha256(c.input)), c.digest) << c.input.size();
}

}  // namespace
}  // namespace velkin
