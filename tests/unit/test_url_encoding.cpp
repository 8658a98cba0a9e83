// Values escaped for the one place of a URL they go to.
#include "common/url_encoding.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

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

}  // namespace
}  // namespace velkin
