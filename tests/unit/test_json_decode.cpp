// The JSON reading rules: one object only, nesting limit, and record decoding.
#include "common/json.h"
#include "common/record_decode.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

struct Rec {
  std::string name = "keep";
  int port = 7;
  bool flag = false;
  std::optional<bool> opt;
};

RecordFields fieldsOf(Rec& r) {
  RecordFields f;
  f.add("name", r.name).add("port", r.port).add("flag", r.flag).add("opt", r.opt);
  return f;
}

struct DecodeCase {
  const char* text;
  bool ok;
  const char* name;
  int port;
};

TEST(RecordDecode, FollowsTheDecodingRules) {
  const DecodeCase cases[] = {
      {R"({"name":"a","port":1})", true, "a", 1},
      {R"({"NAME":"b","Port":2})", true, "b", 2},                 // case-insensitive keys
      {R"({"name":"a","name":"b"})", true, "b", 7},               // last duplicate wins
      {R"({"name":"a","NaMe":"c"})", true, "c", 7},               // ... in document order
      {R"({"name":null,"port":null})", true, "keep", 7},          // null leaves fields alone
      {R"({"unknown":[1,2,{"x":3}]})", true, "keep", 7},          // unknown keys ignored
      {R"(  {"port":3}  )", true, "keep", 3},                      // white space around
      {R"({"port":"3"})", false, "", 0},                           // wrong type
      {R"({"port":1.5})", false, "", 0},                           // fraction into an integer
      {R"({"port":99999999999})", false, "", 0},                   // out of range
      {R"({"flag":"true"})", false, "", 0},
      {R"({"name":1})", false, "", 0},
      {R"({"port":1}{"port":2})", false, "", 0},                   // a second value
      {R"({"port":1} x)", false, "", 0},                           // stray characters
      {R"([1,2])", false, "", 0},                                  // not an object
      {R"("text")", false, "", 0},
      {R"(null)", false, "", 0},
      {R"({"port":1)", false, "", 0},                              // truncated
      {"", false, "", 0},
  };
  for (const auto& c : cases) {
    Rec r;
    const auto err = decodeRecord(c.text, fieldsOf(r));
    EXPECT_EQ(!err.has_value(), c.ok) << c.text;
    if (c.ok && !err) {
      EXPECT_EQ(r.name, c.name) << c.text;
      EXPECT_EQ(r.port, c.port) << c.text;
    }
  }
}

TEST(RecordDecode, OptionalFieldsTellAbsentFromPresent) {
  Rec absent;
  ASSERT_FALSE(decodeRecord(R"({})", fieldsOf(absent)));
  EXPECT_FALSE(absent.opt.has_value());
  Rec falseValue;
  ASSERT_FALSE(decodeRecord(R"({"opt":false})", fieldsOf(falseValue)));
  ASSERT_TRUE(falseValue.opt.has_value());
  EXPECT_FALSE(*falseValue.opt);
}

TEST(JsonParse, RefusesDocumentsNestedTooDeeply) {
  const std::string deepOK = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(parseJson(deepOK).ok());
  const std::string tooDeep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  EXPECT_FALSE(parseJson(tooDeep).ok());
  // Deep nesting inside an object member counts too, and a huge depth fails fast.
  const std::string hostile = "{\"a\":" + std::string(100000, '[');
  EXPECT_FALSE(parseJson(hostile).ok());
  Rec r;
  EXPECT_TRUE(decodeRecord("{\"x\":" + tooDeep + "}", fieldsOf(r)).has_value());
}

TEST(JsonDump, WritesWholeNumbersAsIntegersAndNeverThrows) {
  Json v = {{"a", 3.0}, {"b", 2.5}, {"c", "<&>"}, {"d", std::string("bad\xff")}};
  EXPECT_EQ(dumpJson(v), R"({"a":3,"b":2.5,"c":"<&>","d":"bad)" "\xEF\xBF\xBD" R"("})");
}

}  // namespace
}  // namespace velkin
