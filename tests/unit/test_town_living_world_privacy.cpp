// The living world's privacy walk and its raw-text key guard.
#include "features/town/living_world_privacy.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

TEST(LivingWorldWalk, DropsWithheldEntriesAndSecretKeysAtAnyDepthAndKeepsTheRestAsItCame) {
  // Padding and case are ignored when matching a secret key, so " API_Key " and "ACCESS_TOKEN "
  // go, while "api_keys" stays because the whole name has to match. Only a boolean false withholds
  // a list entry: the text "false" on c and the number 0 on d do not.
  const Json doc = Json::parse(R"({
    "ok": true,
    " Title ": "kept with its padding",
    "private_desires": ["x"],
    "regulars": [
      {"id": "a", "shared": false},
      {"id": "b", "shared_with_partner": false},
      {"id": "c", "shared": "false"},
      {"id": "d", "shared": true, "shared_with_partner": 0},
      "plain",
      [{"shared": false}],
      {"id": "e", "nested": [{"shared": false}, {"id": "f"}],
       "llm": {" API_Key ": "sk-1", "Secret_Key": "s", "ACCESS_TOKEN ": "t", "api_keys": "kept"}}
    ],
    "shared": false,
    "Unshared_Dream": "gone",
    "private_notes": "gone",
    "private_note": "left for the partner filter"
  })");
  // The list inside regulars loses its one withheld entry but stays as [], so the list keeps its
  // place. The top object's own "shared": false removes nothing, since here it withholds an entry
  // only within a list.
  const Json expected = Json::parse(R"({
    "ok": true,
    " Title ": "kept with its padding",
    "regulars": [
      {"id": "c", "shared": "false"},
      {"id": "d", "shared": true, "shared_with_partner": 0},
      "plain",
      [],
      {"id": "e", "nested": [{"id": "f"}], "llm": {"api_keys": "kept"}}
    ],
    "shared": false,
    "private_note": "left for the partner filter"
  })");
  EXPECT_EQ(v05DeepSanitize(doc), expected);
  for (const Json& scalar : {Json(nullptr), Json(3), Json("shared"), Json::array()}) {
    EXPECT_EQ(v05DeepSanitize(scalar), scalar);
  }
}

// An object holding `key`, at the given level below the top object (level 0), each level an
// object or a list in turn.
Json holdingKeyAtLevel(const std::string& key, int level) {
  // The value is built from the inside out: even steps wrap in an object, odd steps in a list.
  // Level 2 gives [{"wrap": {key: "x"}}], and level 0 gives the bare object.
  Json value = Json{{key, "x"}};
  for (int i = level; i > 0; --i) value = (i % 2 == 0) ? Json{{"wrap", value}} : Json::array({value});
  return value;
}

// Some names match only as a whole and others as a part: "titles" and "metadata" pass although
// "title" and "data" are refused, while "bodyweight" and "my_DRAFT_id" are caught by what they
// contain.
TEST(RawTextGuard, FindsRawTextKeysByNameOrPartAndNothingElse) {
  const struct {
    const char* key;
    bool forbidden;
  } cases[] = {
      {"text", true},       {" Summary ", true},    {"TITLE_CN", true},     {"file", true},
      {"data", true},       {"base64", true},       {"note_text", true},    {"partner_note", true},
      {"slip_note_cn", true}, {"my_DRAFT_id", true}, {"contents", true},   {"bodyweight", true},
      {"action", false},    {"disposal_kind", false}, {"titles", false},   {"summary_cn ", true},
      {"metadata", false},  {"", false},            {"raw", false},         {"messages", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(v05HasForbiddenRawTextKeyDepth(Json{{c.key, 1}}, 0), c.forbidden);
  }
  // Words in value position do not count, even inside a list. The next check finds "quote" two
  // levels down, through a list and then an object.
  EXPECT_FALSE(v05HasForbiddenRawTextKeyDepth(Json{{"action", "note"}, {"list", {"text", "draft"}}}, 0));
  EXPECT_TRUE(v05HasForbiddenRawTextKeyDepth(Json::array({1, Json{{"k", {{"quote", 1}}}}}), 0));
}

TEST(RawTextGuard, LooksSixtyFourLevelsDownAndNoFurther) {
  EXPECT_TRUE(v05HasForbiddenRawTextKeyDepth(holdingKeyAtLevel("summary", 64), 0));
  EXPECT_FALSE(v05HasForbiddenRawTextKeyDepth(holdingKeyAtLevel("summary", 65), 0));
  // The second argument is the level the walk starts counting from, so a key one level down from
  // 64 sits at 65 and is missed, while one at 64 itself is still seen.
  EXPECT_FALSE(v05HasForbiddenRawTextKeyDepth(holdingKeyAtLevel("summary", 1), 64));
  EXPECT_TRUE(v05HasForbiddenRawTextKeyDepth(holdingKeyAtLevel("summary", 0), 64));
}

}  // namespace
}  // namespace velkin
