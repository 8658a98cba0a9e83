// Error texts cut for replies.
#include "common/error_text.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// The two cuts differ: shortErr trims, reduces a path to its last part and stops at 160 characters
// without a mark, while errText keeps 300 and appends an ellipsis only when something was cut.
TEST(ErrorTexts, ShortErrAndErrTextCutAsDocumented) {
  EXPECT_EQ(shortErr(""), "");
  EXPECT_EQ(shortErr("  open C:\\Users\\ann\\velkin\\config.json: access denied \n"), "config.json: access denied");
  EXPECT_EQ(shortErr("plain message"), "plain message");
  EXPECT_EQ(shortErr("ends with slash/"), "ends with slash/");
  // The explicit length keeps the NUL inside the string; a plain literal would end at it.
  EXPECT_EQ(shortErr(std::string("a\0b", 3)), "ab");
  std::string chinese;
  for (int i = 0; i < 200; ++i) chinese += "雾";
  std::string first160;
  for (int i = 0; i < 160; ++i) first160 += "雾";
  EXPECT_EQ(shortErr(chinese), first160);
  EXPECT_EQ(errText(std::string(301, 'x')), std::string(300, 'x') + "…");
  EXPECT_EQ(errText(std::string(300, 'x')), std::string(300, 'x'));
}

}  // namespace
}  // namespace velkin
