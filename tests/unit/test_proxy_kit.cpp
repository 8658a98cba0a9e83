// The partner-proxy kit's pure helpers: path ids, character cuts, lenient integers.
#include "living/proxy_kit.h"

#include <gtest/gtest.h>

#include <limits>

namespace velkin {
namespace {

TEST(ProxyKit, ValidProtoID) {
  const struct {
    std::string id;
    bool valid;
  } cases[] = {
      {"desk:item_01.v2", true},
      {".hidden", true},
      {"-x", true},
      {std::string(200, 'a'), true},
      {std::string(201, 'a'), false},
      {"", false},
      {"a..b", false},
      {"..", false},
      {".", false},  // a path segment that path cleaning removes
      {"a.", true},
      {"a/b", false},
      {"a b", false},
      {" a", false},  // taken as given, not trimmed
      {"a\tb", false},
      {"id%2F", false},
      {"一", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(validProtoID(c.id), c.valid) << "id: " << c.id;
}

TEST(ProxyKit, V04TruncateRunesCountsCharacters) {
  const struct {
    std::string in;
    int n;
    std::string out;
  } cases[] = {
      {"  春夏秋冬  ", 2, "春夏"},
      {"  春夏秋冬  ", 4, "春夏秋冬"},
      {"  春夏秋冬  ", 10, "春夏秋冬"},
      {std::string("a\0b\0c", 5), 10, "abc"},
      {std::string(" \0 ab ", 6), 10, "ab"},  // NULs go before the trim
      {"ab  cd", 3, "ab "},                      // the cut is not trimmed again
      {"abc", 0, ""},
      {"abc", -1, ""},
      {"   ", 5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(v04TruncateRunes(c.in, c.n), c.out) << "in: " << c.in << " n: " << c.n;
}

TEST(ProxyKit, AsInt64ValueAcceptsIntegersTextAndCutFloats) {
  constexpr std::int64_t kMax = 9007199254740991;
  const struct {
    Json value;
    std::optional<std::int64_t> out;
  } cases[] = {
      {42, 42},
      {-42, -42},
      {Json::parse("42.0"), 42},
      {2.9, 2},
      {-2.9, -2},
      {Json::parse("1e3"), 1000},
      {kMax, kMax},
      {-kMax, -kMax},
      {kMax + 1, std::nullopt},
      {-kMax - 1, std::nullopt},
      {std::numeric_limits<std::uint64_t>::max(), std::nullopt},
      {1e300, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {" 17 ", 17},
      {"+7", 7},
      {"-7", -7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},  // text keeps all 64 bits
      {"9223372036854775808", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"4 2", std::nullopt},
      {"", std::nullopt},
      {"+-1", std::nullopt},
      {true, std::nullopt},
      {nullptr, std::nullopt},
      {Json::array({1}), std::nullopt},
      {Json::object({{"n", 1}}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(asInt64Value(c.value), c.out) << "value: " << c.value.dump();
}

}  // namespace
}  // namespace velkin
