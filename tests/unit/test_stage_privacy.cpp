// The room stage's own privacy pass and its first-match lookups, as tables.
#include "features/stage/stage_lookup.h"
#include "features/stage/stage_privacy.h"
#include "unit/scrub_views.h"

#include <gtest/gtest.h>

#include <limits>

namespace velkin {
namespace {

// value wrapped in `levels` objects under "k": the value itself sits at level `levels`.
Json nestedAt(int levels, Json value) {
  // Each turn wraps the result of the one before, so nestedAt(2, v) gives {"k": {"k": v}} and
  // nestedAt(0, v) gives v bare. The new object is complete before the assignment, which refills
  // the moved-from value.
  for (int i = 0; i < levels; ++i) value = Json{{"k", std::move(value)}};
  return value;
}

// Depth starts at 0 for the root, so the level given to nestedAt is the depth at which the pass
// meets the value. The rows for levels 64 and 65 rest on this.
Json stagePass(const Json& value) { return scrubStageExtraPrivacyDepth(value, 0); }

// The fixed card expected wherever the drawer key holds an object. Nothing of the old object
// survives: in the row below, its items vanish and its count of 3 becomes null.
const Json kClosedDrawer = {{"item_count", nullptr},
                            {"zone_id", "subject_private_drawer"},
                            {"storage_status", "PRIVATE"},
                            {"label_cn", "私人空间 · 不对外展开"}};

// Each row is a name, an input and the expected result. Keys match regardless of case and padding,
// but "solo" only as the whole key, so solo_talk stays. A drawer found by zone or status loses its
// contents and shows a null item_count, even if it had no count. A string under the drawer key is
// dropped, not replaced by the card. Objects emptied inside a list stay as {}, so positions do not
// shift.
TEST(StagePrivacyPass, DropsAndReplacesAsTheStageShows) {
  checkViews(stagePass, {
      {"private names in any case and padding",
       {{" Private_Note ", 1}, {"SECRET_plan", 2}, {"Diary_Refs", 3}, {" solo ", 4}, {" Hidden_Count", 5},
        {"UNSHARED_COUNT", 6}, {"raw_body", 7}, {"subject_only_x", 8}, {"private_text_included", false},
        {"solo_talk", true}, {"keep", 9}},
       {{"solo_talk", true}, {"keep", 9}}},
      {"a private drawer by zone",
       {{"zone_id", " Subject_Private_Drawer "}, {"items", {1}}, {"objects", Json::array()}, {"Entries", 1},
        {"contents", 2}, {"item_count", 5}, {"label", "抽屉"}},
       {{"zone_id", " Subject_Private_Drawer "}, {"item_count", nullptr}, {"label", "抽屉"}}},
      {"a private drawer by status, without a count of its own",
       {{"storage_status", " private "}, {"Items ", {{{"name", "信"}}}}, {"note", {{"secret_x", 1}, {"y", 2}}}},
       {{"storage_status", " private "}, {"item_count", nullptr}, {"note", {{"y", 2}}}}},
      {"a status that is no text is no drawer",
       {{"storage_status", 5}, {"items", {1}}}, {{"storage_status", 5}, {"items", {1}}}},
      {"the drawer key holding an object or a string",
       {{"zones", {{{"subject_private_drawer", {{"items", {"日记"}}, {"item_count", 3}}}},
                   {{" Subject_Private_Drawer", "日记本"}, {"id", "z2"}}}}},
       {{"zones", {{{"subject_private_drawer", kClosedDrawer}}, {{"id", "z2"}}}}}},
      {"lists keep their length",
       Json::array({{{"private_x", 1}}, 2, {{"k", {{"secret_y", 1}}}}}), Json::array({Json::object(), 2, {{"k", Json::object()}}})},
      {"scalars and null pass", Json("private_x"), Json("private_x")},
      {"a padded capital key at level 64 goes", nestedAt(64, {{" PRIVATE_X ", 1}, {"a", 2}}), nestedAt(64, {{"a", 2}})},
      {"level 65 is left as it is", nestedAt(65, {{" PRIVATE_X ", 1}}), nestedAt(65, {{" PRIVATE_X ", 1}})},
      {"a drawer at level 65 is left as it is", nestedAt(65, {{"zone_id", "subject_private_drawer"}, {"items", {1}}}),
       nestedAt(65, {{"zone_id", "subject_private_drawer"}, {"items", {1}}})},
  });
}

TEST(StageLookups, FirstMatchOfEachKind) {
  // The members cover the kinds a lookup may meet. "blank" holds an ideographic space, so trimming
  // has to reach beyond ASCII, and "big" fits an unsigned but not a signed 64-bit integer.
  const Json doc = {{"blank", " \u3000 "}, {"num", 3},        {"text", " 海堤 "}, {"obj", {{"a", 1}}},
                    {"nul", nullptr},       {"flag", false},   {"list", {1, 2, 3}}, {"f", 42.9},
                    {"neg", -3.7},          {"huge", 1e30},   {"tiny", -1e30},    {"big", std::numeric_limits<std::uint64_t>::max()},
                    {"numtext", "5"}};
  // Three candidates are passed over in turn: one is absent, one trims to nothing and one is no
  // text. The fourth is returned trimmed.
  EXPECT_EQ(stageStr(&doc, {"missing", "blank", "num", "text"}), "海堤");
  EXPECT_EQ(stageStr(&doc, {"blank", "num"}), "");
  EXPECT_EQ(stageStr(nullptr, {"text"}), "");
  // The lookup does not search inside an array, even when an element has the key.
  const Json list = Json::array({doc});
  EXPECT_EQ(stageStr(&list, {"text"}), "");

  // This compares addresses, so the lookup must return the document's own member and not a copy;
  // the pointer is valid only as long as doc.
  EXPECT_EQ(stageObject(&doc, {"nul", "text", "obj"}), &doc["obj"]);
  EXPECT_EQ(stageObject(&doc, {"nul"}), nullptr);
  // A found false has to stay distinct from no flag at all, which is why the result is an
  // optional.
  EXPECT_EQ(stageFlag(&doc, {"num", "flag"}), false);
  EXPECT_EQ(stageFlag(&doc, {"num"}), std::nullopt);

  using Limits = std::numeric_limits<std::int64_t>;
  struct Number {
    const char* key;
    std::optional<std::int64_t> value;
  };
  // Fractions are cut toward zero (42.9 gives 42, -3.7 gives -3), and values outside the signed
  // 64-bit range stop at its ends. Digits in a string and booleans are not numbers.
  for (const Number& n : {Number{"num", 3}, Number{"f", 42}, Number{"neg", -3}, Number{"huge", Limits::max()},
                          Number{"tiny", Limits::min()}, Number{"big", Limits::max()}, Number{"numtext", std::nullopt},
                          Number{"flag", std::nullopt}}) {
    EXPECT_EQ(stageNumber(&doc, {n.key}), n.value) << n.key;
  }
  // The order of the keys decides: "text" is no number, and "f" comes before "num", so the answer
  // is 42 and not 3.
  EXPECT_EQ(stageNumber(&doc, {"text", "f", "num"}), 42);
  // Only the array is counted; the object has one member and still gives 0, as does a null
  // document.
  EXPECT_EQ(stageCount(&doc, "list"), 3);
  EXPECT_EQ(stageCount(&doc, "obj"), 0);
  EXPECT_EQ(stageCount(nullptr, "list"), 0);
}

}  // namespace
}  // namespace velkin
