// The v0.8 shared checks: one table per function.
#include "living/kit/partner_field_checks.h"

#include <gtest/gtest.h>

#include <limits>

namespace velkin {
namespace {

// The tables hold JSON text, so their numbers get the types a parsed document gives them: 3 is an
// integer and 3.0 a float.
Json parsed(const char* text) { return Json::parse(text); }

// Keys are compared whole after trimming and lower-casing, so "actors" does not match "actor".
// Nested objects are not searched, and an array at the top has no members to test.
TEST(V08Checks, ForbiddenPartnerFieldsAreFoundAtTheTopLevelOnly) {
  const struct {
    const char* body;
    bool found;
  } cases[] = {
      {R"({"action":"x","visibility":"shared"})", true},
      {R"({" Visibility ":1})", true},
      {R"({"VISIBILITY":null})", true},
      {R"({"Capability_Token":"t"})", true},
      {R"({"\u3000by":"partner"})", true},  // ideographic space is white space too
      {R"({"actor":{}})", true},
      {R"({"note":{"visibility":"shared","by":"self"}})", false},
      {R"({"actors":1,"bye":2,"uid2":3})", false},
      {R"({"user_id":1,"affection_score":2})", false},  // the body route's list, not this one
      {R"([{"visibility":1}])", false},
  };
  for (const auto& c : cases) {
    // The function returns the name of the field it found, or an empty string for none, so
    // non-empty means found.
    EXPECT_EQ(!v08HasForbiddenPartnerField(parsed(c.body)).empty(), c.found) << c.body;
  }
  // The name comes back cleaned, not as the sender wrote it: " Subject " gives "subject".
  EXPECT_EQ(v08HasForbiddenPartnerField(parsed(R"({" Subject ":1})")), "subject");
}

// An id looks private when "private" or "hidden" occurs anywhere in it, in either case:
// "underHiddenShelf" matches inside a word, while "privy" lacks the full word. Empty and blank ids
// do not match.
TEST(V08Checks, PrivateLookingIds) {
  const struct {
    const char* id;
    bool looksPrivate;
  } cases[] = {
      {"subject_private_drawer", true}, {" Subject_Private_Drawer ", true}, {"drawer_PRIVATE", true},
      {"underHiddenShelf", true},       {"desk_top", false},                {"", false},
      {"   ", false},                   {"privy", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(v08MatterIDLooksPrivate(c.id), c.looksPrivate) << c.id;
    // Both functions run over the same table, so they must agree on each id here.
    EXPECT_EQ(v08MatterPrivateTarget(c.id), c.looksPrivate) << c.id;
  }
}

// There are three outcomes. Null is absent and fine, a listed word is present and comes back
// trimmed and lower-cased, and anything else is present but not ok, with its text left empty.
TEST(V08Checks, CleanOptionalEnum) {
  const struct {
    Json value;
    std::string text;
    // Kept apart from `ok` so that a caller can tell a member left out from one given badly; an
    // empty string counts as given.
    bool present;
    bool ok;
  } cases[] = {
      {nullptr, "", false, true},          {" WARM ", "warm", true, true}, {"hot", "hot", true, true},
      {"", "", true, false},               {"  ", "", true, false},        {"boiling", "", true, false},
      {3, "", true, false},                {true, "", true, false},        {Json::array({"warm"}), "", true, false},
  };
  for (const auto& c : cases) {
    const OptionalText got = v08CleanOptionalEnum(c.value, v08ThermalStates);
    EXPECT_EQ(got.text, c.text) << c.value;
    EXPECT_EQ(got.present, c.present) << c.value;
    EXPECT_EQ(got.ok, c.ok) << c.value;
  }
}

// Null is absent and fine. Zero, negatives, booleans and numbers written as text are present but
// refused, and x is then 0, so x means something only when both present and ok are true.
TEST(V08Checks, CleanOptionalPositiveFloat) {
  const struct {
    Json value;
    bool present;
    bool ok;
    double x;
  } cases[] = {
      {nullptr, false, true, 0}, {0.5, true, true, 0.5}, {3, true, true, 3},        {0, true, false, 0},
      {-1.5, true, false, 0},    {"2", true, false, 0},  {false, true, false, 0},  {Json::object(), true, false, 0},
  };
  for (const auto& c : cases) {
    const OptionalPositive got = v08CleanOptionalPositiveFloat(c.value);
    EXPECT_EQ(got.present, c.present) << c.value;
    EXPECT_EQ(got.ok, c.ok) << c.value;
    EXPECT_EQ(got.x, c.x) << c.value;
  }
  // NaN and infinity never come from a parsed document, but may from a program's own value.
  EXPECT_FALSE(v08CleanOptionalPositiveFloat(std::numeric_limits<double>::infinity()).ok);
  // NaN compares false with everything, so a test such as x <= 0 would not catch it; it needs a
  // check of its own.
  EXPECT_FALSE(v08CleanOptionalPositiveFloat(std::numeric_limits<double>::quiet_NaN()).ok);
}

// A float is taken when it is whole and in range. The upper edge is delicate: the largest signed
// value, 2^63 - 1, rounds up to 2^63 as a double, so comparing a float with <= against it would
// let 2^63 through. The lower edge, -2^63, is exact as a double and is accepted.
TEST(V08Checks, PreviewIntTakesWholeNumbersWithinSigned64Bits) {
  const struct {
    const char* json;
    std::optional<std::int64_t> n;
  } cases[] = {
      {"3", 3},
      {"3.0", 3},
      {"-4", -4},
      {"3.5", std::nullopt},
      {"\"3\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", std::nullopt},   // 2^63 as an unsigned integer
      {"18446744073709551615", std::nullopt},  // the largest unsigned
      {"9223372036854775808.0", std::nullopt}, // 2^63 as a float
      {"1e19", std::nullopt},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"-9223372036854775808.0", std::numeric_limits<std::int64_t>::min()},
      {"-1e19", std::nullopt},
      {"[3]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(v08PreviewInt(parsed(c.json)), c.n) << c.json;
}

// A can_place key opens the scrub, even when its value is null; target_parent_id and slots_after
// alone do not. Once open, good members are cleaned, bad ones are removed, and a member the scrub
// does not know, such as x, stays.
TEST(V08Checks, ScrubPreviewPlacement) {
  const struct {
    const char* name;
    const char* before;
    const char* after;
  } cases[] = {
      {"no preview members: untouched",
       R"({"target_parent_id":"subject_private_drawer","slots_after":-1,"x":1})",
       R"({"target_parent_id":"subject_private_drawer","slots_after":-1,"x":1})"},
      {"kept and cut",
       R"({"can_place":true,"mutated_state":false,"target_parent_id":" desk_top ","slots_after":2.0,
           "capacity_slots":4,"slots_used_before":0,"predicted_effects_cn":"  会挡住台灯  ","x":1})",
       R"({"can_place":true,"mutated_state":false,"target_parent_id":"desk_top","slots_after":2,
           "capacity_slots":4,"slots_used_before":0,"predicted_effects_cn":["会挡住台灯"],"x":1})"},
      {"removed",
       R"({"can_place":"yes","mutated_state":null,"target_parent_id":"subject_private_drawer",
           "target_label_cn":"  ","blocking_reason_cn":7,"slots_after":-1,"capacity_slots":1.5,
           "slots_used_before":"2","predicted_effects_cn":["hidden shelf",""]})",
       R"({})"},
      {"a null can_place still opens the scrub", R"({"can_place":null,"target_parent_id":" Hidden_box "})", R"({})"},
  };
  for (const auto& c : cases) {
    // The scrub changes its argument in place, so each case parses its own object.
    Json object = parsed(c.before);
    v08ScrubPreviewPlacement(object);
    EXPECT_EQ(object, parsed(c.after)) << c.name;
  }

  Json long_texts = {{"can_place", false},
                     {"target_label_cn", " " + std::string(90, 'a') + " "},
                     {"blocking_reason_cn", std::string(170, 'b')}};
  // The label is trimmed before it is cut: 90 letters between two spaces give 80 letters. Cutting
  // first would keep the leading space and only 79.
  v08ScrubPreviewPlacement(long_texts);
  EXPECT_EQ(long_texts["target_label_cn"], std::string(80, 'a'));
  EXPECT_EQ(long_texts["blocking_reason_cn"], std::string(160, 'b'));

  // A value that is not an object has no members to scrub and must come back unchanged.
  Json notAnObject = Json::array({1});
  v08ScrubPreviewPlacement(notAnObject);
  EXPECT_EQ(notAnObject, Json::array({1}));
}

// The result is a list whatever the input: one string becomes a list of one, and a number or an
// object gives an empty list. An element that is blank, private-looking or not text is skipped and
// does not spoil the rest.
TEST(V08Checks, PreviewEffects) {
  using List = std::vector<std::string>;
  // The limit of six counts the texts that pass, not the elements read. In the second case the
  // blank and "hidden note" drop out, a to g remain, and g is the seventh, so it goes.
  const struct {
    const char* name;
    Json value;
    List effects;
  } cases[] = {
      {"one string", " 会压到书角 ", {"会压到书角"}},
      {"eight texts keep the first six that pass",
       Json::array({"a", " ", "hidden note", "b", "c", "d", "e", "f", "g"}),
       {"a", "b", "c", "d", "e", "f"}},
      {"other elements skipped", Json::array({1, "x", nullptr, Json::object(), "PRIVATE thing", "y"}), {"x", "y"}},
      {"a number", 3, {}},
      {"an object", Json{{"a", "b"}}, {}},
      {"cut to 120", std::string(130, 'z'), {std::string(120, 'z')}},
  };
  for (const auto& c : cases) EXPECT_EQ(v08PreviewEffects(c.value), c.effects) << c.name;
}

// Cleaning covers only the ends and the letter case: a space inside a word is not taken for an
// underscore, so "soft side" is not "soft_side".
TEST(V08Checks, ValueSetsAreTestedTrimmedAndLowerCased) {
  EXPECT_TRUE(v08InSet(" Prepared_Food ", v08ItemKinds));
  EXPECT_TRUE(v08InSet("soft_side", v08LampAngles));
  EXPECT_FALSE(v08InSet("soft side", v08LampAngles));
  EXPECT_FALSE(v08InSet("", v08WindowStates));
  // These two lines pin the first and last entries, so adding a field at either end of the list
  // fails here.
  EXPECT_EQ(v08ForbiddenPartnerFields.front(), "author_side");
  EXPECT_EQ(v08ForbiddenPartnerFields.back(), "capability_token");
}

}  // namespace
}  // namespace velkin
