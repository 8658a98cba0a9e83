// Values escaped for the one place of a URL they go to.
#include "common/url_encoding.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// "." and ".." have a special meaning as path segments, so their dots are escaped, while "..." is
// an ordinary name and stays. ":" and "@" stay here, unlike in a query value.
TEST(UrlEncoding, APathSegmentStaysOneSegment) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a b", "a%20b"},         {"proj-1.v2_x~", "proj-1.v2_x~"}, {"p:1@x", "p:1@x"},
      {"a/b", "a%2Fb"},         {"a?b#c", "a%3Fb%23c"},           {"100%", "100%25"},
      {"雾", "%E9%9B%BE"},      {".", "%2E"},                     {"..", "%2E%2E"},
      {"...", "..."},           {"", ""},                         {"a+b&c=d", "a%2Bb%26c%3Dd"},
  };
  for (const auto& c : cases) EXPECT_EQ(pathSegmentEscape(c.in), c.out) << c.in;
}

// A blank becomes "+", so a real plus has to become "%2B" or the two would read the same.
TEST(UrlEncoding, AQueryComponentStaysOneValue) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a b", "a+b"},       {"a+b", "a%2Bb"},         {"a&b=c", "a%26b%3Dc"}, {"海边", "%E6%B5%B7%E8%BE%B9"},
      {"x#y%z", "x%23y%25z"}, {"-._~", "-._~"},       {"a/b:c@d", "a%2Fb%3Ac%40d"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(queryComponentEscape(c.in), c.out) << c.in;
}

TEST(UrlEncoding, AFormKeepsItsMembersInOrderAndApart) {
  EXPECT_EQ(formEncode({}), "");
  // The members keep the order given, not a sorted one, and an empty value still sends its name
  // with "=".
  EXPECT_EQ(formEncode({{"artifact_id", "雾 汀&1"}, {"left_version_id", "v+1"}, {"right_version_id", ""}}),
            "artifact_id=%E9%9B%BE+%E6%B1%80%261&left_version_id=v%2B1&right_version_id=");
  EXPECT_EQ(formEncode({{"a=b", "c"}}), "a%3Db=c") << "a name is escaped too";
}

}  // namespace
}  // namespace velkin
