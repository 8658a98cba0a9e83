// The JSON reading rules: one object only, nesting limit, and record decoding and encoding.
#include "common/json.h"
#include "common/record_decode.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// The defaults are deliberately not zero or empty: a row that expects "keep" or 7 shows that
// decoding left the member alone, which "" or 0 could not tell from a written value.
struct Rec {
  std::string name = "keep";
  int port = 7;
  bool flag = false;
  std::optional<bool> opt;
};

// The table refers to the members of r rather than holding copies, since decodeRecord writes
// through it into the caller's record. So r has to outlive the returned fields.
RecordFields fieldsOf(Rec& r) {
  RecordFields f;
  f.add("name", r.name).add("port", r.port).add("flag", r.flag).add("opt", r.opt);
  return f;
}

// name and port are compared only for rows with ok true. In the failing rows "" and 0 are fillers
// and say nothing about what a failed decode leaves behind.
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
    // A fresh record for each row, so the defaults that the null and unknown-key rows rely on are
    // back in place.
    Rec r;
    const Status st = decodeRecord(c.text, fieldsOf(r));
    EXPECT_EQ(st.ok(), c.ok) << c.text;
    // Both flags are tested so that a row which fails unexpectedly is reported once, by the check
    // above, and not again through its values.
    if (c.ok && st.ok()) {
      EXPECT_EQ(r.name, c.name) << c.text;
      EXPECT_EQ(r.port, c.port) << c.text;
    }
  }
}

// A plain bool cannot tell a missing key from an explicit false. The optional stays empty for {}
// and holds false for {"opt":false}.
TEST(RecordDecode, OptionalFieldsTellAbsentFromPresent) {
  Rec absent;
  ASSERT_TRUE(decodeRecord(R"({})", fieldsOf(absent)).ok());
  EXPECT_FALSE(absent.opt.has_value());
  Rec falseValue;
  ASSERT_TRUE(decodeRecord(R"({"opt":false})", fieldsOf(falseValue)).ok());
  // This has to be an ASSERT, because the next check dereferences the optional and that is
  // undefined when it is empty.
  ASSERT_TRUE(falseValue.opt.has_value());
  EXPECT_FALSE(*falseValue.opt);
}

// A record as the program's records are: one binding function serves both ways.
struct Listing {
  std::string owner = "me";
  std::optional<int> limit;
  std::vector<std::string> names;
  std::map<std::string, std::vector<std::string>> groups;
};

// decodeRecord and recordJson are handed the Listing itself and get its key names and order from
// here, so a member left out here is neither read nor written. The two ways of adding a container
// differ when it is empty: names is written as null, groups as {}.
void bindFields(RecordFields& f, Listing& l) {
  f.add("owner", l.owner).add("limit", l.limit).addNullWhenEmpty("names", l.names).add("groups", l.groups);
}

// Members come out in binding order, lists in their own order ("b" before "a"), but groups is a
// std::map and so is sorted by key: "z" is put in first and "y" is still written first.
TEST(RecordJson, WritesTheBoundFieldsInTheirOrder) {
  Listing l;
  EXPECT_EQ(dumpJson(recordJson(l)), R"({"owner":"me","limit":null,"names":null,"groups":{}})");
  l.limit = 3;
  l.names = {"b", "a"};
  l.groups = {{"z", {"1"}}, {"y", {}}};
  EXPECT_EQ(dumpJson(recordJson(l)), R"({"owner":"me","limit":3,"names":["b","a"],"groups":{"y":[],"z":["1"]}})");

  Listing back;
  ASSERT_TRUE(decodeRecord(dumpJson(recordJson(l)), back).ok());
  // The round trip is compared as text because Listing defines no equality operator.
  EXPECT_EQ(dumpJson(recordJson(back)), dumpJson(recordJson(l)));
}

// Holds a nested record in three ways: always present, optional, and as list elements. Each is
// bound through Listing's own bindFields.
struct Shelf {
  Listing main;
  std::optional<Listing> spare;
  std::vector<Listing> more;
};

void bindFields(RecordFields& f, Shelf& s) { f.add("main", s.main).add("spare", s.spare).add("more", s.more); }

// Null means two things here. For the member main it leaves the defaults in place, while as an
// element of more it still adds an entry, a Listing with default values. Wrong types inside a
// nested record fail the whole decode, just as at the top level.
TEST(RecordDecode, NestedRecordsFollowTheSameRules) {
  const struct {
    const char* text;
    bool ok;
    const char* encoded;  // the record after decoding, when ok
  } cases[] = {
      {R"({"MAIN":{"Owner":"you","names":["a"]},"more":[{"limit":2},null]})", true,
       R"({"main":{"owner":"you","limit":null,"names":["a"],"groups":{}},"spare":null,)"
       R"("more":[{"owner":"me","limit":2,"names":null,"groups":{}},{"owner":"me","limit":null,"names":null,"groups":{}}]})"},
      {R"({"main":null,"spare":{"owner":"x"}})", true,
       R"({"main":{"owner":"me","limit":null,"names":null,"groups":{}},"spare":{"owner":"x","limit":null,"names":null,)"
       R"("groups":{}},"more":[]})"},
      {R"({"main":{"owner":5}})", false, ""},
      {R"({"main":[]})", false, ""},
      {R"({"more":[{"limit":"2"}]})", false, ""},
      {R"({"more":{}})", false, ""},
  };
  for (const auto& c : cases) {
    Shelf shelf;
    const Status st = decodeRecord(c.text, shelf);
    EXPECT_EQ(st.ok(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(dumpJson(recordJson(shelf)), c.encoded) << c.text;
    }
  }
}

// A groups object replaces the old map as a whole, so "old" is gone after the first row. There the
// null inside the list becomes "", and the null list "b" adds no key. In the third row "a" is fine
// but "b" is not, and the map still keeps its old content: nothing half decoded is stored.
TEST(RecordDecode, MapsOfListsSkipNullMembersAndFailWhole) {
  const struct {
    const char* text;
    bool ok;
    std::map<std::string, std::vector<std::string>> groups;
  } cases[] = {
      {R"({"groups":{"a":["x",null],"b":null}})", true, {{"a", {"x", ""}}}},
      {R"({"groups":null})", true, {{"old", {"o"}}}},
      {R"({"groups":{"a":["x"],"b":"y"}})", false, {{"old", {"o"}}}},
      {R"({"groups":{"a":[1]}})", false, {{"old", {"o"}}}},
      {R"({"groups":["a"]})", false, {{"old", {"o"}}}},
  };
  for (const auto& c : cases) {
    Listing l;
    // Seeded so that each row shows whether the member was replaced or left untouched.
    l.groups = {{"old", {"o"}}};
    EXPECT_EQ(decodeRecord(c.text, l).ok(), c.ok) << c.text;
    EXPECT_EQ(l.groups, c.groups) << c.text;
  }
}

TEST(RecordDecode, MemberByMemberKeepsDecodingAndReportsTheFirstProblem) {
  Listing strict;
  // The order matters: a bad limit comes first, then a good owner, then a bad names. The owner
  // value shows whether decoding went on after the first error, and names supplies a second error
  // that must not replace the first in the report.
  const char* text = R"({"limit":"x","owner":"ann","names":5})";
  const Status failed = decodeRecord(text, strict);
  EXPECT_EQ(failed.error(), "json: wrong type for field limit");
  EXPECT_EQ(strict.owner, "me") << "a strict decode stops at the first problem";

  Listing lenient;
  const Status reported = decodeRecord(text, lenient, WrongType::skipsMember);
  EXPECT_EQ(reported.error(), "json: wrong type for field limit");
  EXPECT_EQ(lenient.owner, "ann");
  EXPECT_FALSE(lenient.limit.has_value());
  EXPECT_TRUE(lenient.names.empty());

  // Skipping members does not soften the rule for the document itself: an array at the top level
  // is still refused.
  EXPECT_EQ(decodeRecord("[1]", lenient, WrongType::skipsMember).error(), "not a JSON object");
}

// Both value() and the arrow operator throw std::logic_error on a failed result, so callers must
// test ok() first or use valueOr with a fallback. The last check also shows that parseJson accepts
// an array at the top level, which decodeRecord does not.
TEST(Result, ReadingTheValueOfAnErrorIsRefused) {
  Result<Json> failed = parseJson("{");
  ASSERT_FALSE(failed.ok());
  EXPECT_THROW((void)failed.value(), std::logic_error);
  EXPECT_THROW((void)failed->is_null(), std::logic_error);
  EXPECT_EQ(failed.valueOr(Json(1)), Json(1));
  EXPECT_EQ(parseJson("[2]").value(), Json::array({2}));
}

// The limit is inclusive: exactly kMaxJsonDepth open brackets parse, one more does not. The
// brackets are balanced, so depth is the only reason for the refusal.
TEST(JsonParse, RefusesDocumentsNestedTooDeeply) {
  const std::string deepOK = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(parseJson(deepOK).ok());
  const std::string tooDeep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  EXPECT_FALSE(parseJson(tooDeep).ok());
  // Deep nesting inside an object member counts too, and a huge depth fails fast.
  const std::string hostile = "{\"a\":" + std::string(100000, '[');
  EXPECT_FALSE(parseJson(hostile).ok());
  Rec r;
  // The key x is unknown to Rec and would be ignored, yet its value still counts towards the depth
  // limit.
  EXPECT_FALSE(decodeRecord("{\"x\":" + tooDeep + "}", fieldsOf(r)).ok());
}

TEST(JsonDump, WritesWholeNumbersAsIntegersAndNeverThrows) {
  // The last value ends in byte FF, which is not valid UTF-8. It is written as the replacement
  // character, bytes EF BF BD, instead of making the dump throw.
  Json v = {{"a", 3.0}, {"b", 2.5}, {"c", "<&>"}, {"d", std::string("bad\xff")}};
  EXPECT_EQ(dumpJson(v), R"({"a":3,"b":2.5,"c":"<&>","d":"bad)" "\xEF\xBF\xBD" R"("})");
}

}  // namespace
}  // namespace velkin
