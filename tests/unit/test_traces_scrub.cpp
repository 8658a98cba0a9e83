// The body and encounters scrubbers over small fixtures that hold what must not reach the partner.
#include "features/traces/composable_body_scrub.h"
#include "features/traces/encounters_scrub.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Keeps the raw string fixtures short; malformed text throws and so fails the test that uses it.
Json parsed(const char* text) { return Json::parse(text); }

// The view is built from a list of known members, so an unknown one such as the body object is
// left out without needing a rule of its own.
TEST(ComposableBodyScrub, BuildsThePartnerViewFromNamedMembersOnly) {
  // The care entries vary who offered them: c2 and c3 come from the subject's side and go, c4 is
  // private, and c5 has a number as offered_by, which names nobody, so it stays as the partner's.
  // A blank note with a numeric kind leaves nothing to show.
  const Json upstream = parsed(R"({
    "ok": true, "reason": "  ", "reason_code": " ", "schema": " body/1 ", "status": 7,
    "shared_care_hint": {
      "hint_cn": "想捧点热的", "hidden_why": "x", "Private_Note": "y",
      "detail": {"level2": {"packs": ["cycle"], "menstrual_cycle": {"day": 2}, "kept": "ok"}},
      "diary_excerpt": "z"
    },
    "recent_partner_care": [
      {"care_id": " c1 ", "care_kind": "warm_drink", "note_cn": " 姜茶 ", "offered_at": "t1", "by": "partner", "operation_key": "k"},
      {"care_id": "c2", "care_kind": "quiet_space", "by": " Self "},
      {"care_id": "c3", "care_kind": "warm_pad", "actor": "subject_side"},
      {"care_id": "c4", "care_kind": "warm_pad", "visibility": "private"},
      {"care_id": "c5", "offered_by": 3, "created_at": " t5 "},
      {"note_cn": "   ", "care_kind": 4},
      "not an entry"
    ],
    "day_directions": [
      {"direction_id": "d1", "label_cn": " 读完诗集 ", "status": " In_Progress "},
      {"direction_id": "d2", "label_cn": "换盆", "status": "someday_maybe"},
      {"direction_id": "d3", "label_cn": "只给自己", "shared": false},
      {"status": "completed"}
    ],
    "body": {"cycle": {"detail": {"menstrual_cycle": 1, "hidden_x": 2}}},
    "current_feeling_cn": "懒懒的", "needs_supply_change": true, "private_count": 2
  })");
  // An unknown status costs d2 only that member, and a direction with nothing but a valid status
  // stays. Blank reasons and the numeric status are left out rather than shown empty.
  const Json expected = parsed(R"({
    "ok": true, "schema": "body/1",
    "shared_care_hint": {"hint_cn": "想捧点热的", "detail": {"level2": {"kept": "ok"}}},
    "recent_partner_care": [
      {"care_id": "c1", "care_kind": "warm_drink", "note_cn": "姜茶", "offered_at": "t1"},
      {"care_id": "c5", "created_at": "t5"}
    ],
    "day_directions": [
      {"direction_id": "d1", "label_cn": "读完诗集", "status": "in_progress"},
      {"direction_id": "d2", "label_cn": "换盆"},
      {"status": "completed"}
    ],
    "view": "partner_default", "private_text_included": false
  })");
  // Compares the whole object, so an extra member fails the test just as a missing one does.
  EXPECT_EQ(scrubPartnerComposableBody(upstream), expected);
}

// Each case gives the complete expected view. The care list is present in all of them, empty if
// need be, while directions, hint and reasons appear only when they have content.
TEST(ComposableBodyScrub, EdgesOfTheView) {
  const struct {
    const char* name;
    const char* upstream;
    const char* view;
  } cases[] = {
      {"no care list gives [], no directions none", R"({"day_directions": []})",
       R"({"recent_partner_care": [], "view": "partner_default", "private_text_included": false})"},
      {"a hint as text, trimmed; a rejection carried through",
       R"({"ok": false, "reason": " 先别打扰 ", "reason_code": " BUSY ", "shared_care_hint": "  多喝热水  "})",
       R"({"ok": false, "reason": "先别打扰", "reason_code": "BUSY", "shared_care_hint": "多喝热水",
           "recent_partner_care": [], "view": "partner_default", "private_text_included": false})"},
      {"a hint with nothing left is left out", R"({"shared_care_hint": {"hidden_a": 1, "packs": 2}})",
       R"({"recent_partner_care": [], "view": "partner_default", "private_text_included": false})"},
      {"a care list that is no list", R"({"recent_partner_care": {"items": [{"care_id": "c"}]}})",
       R"({"recent_partner_care": [], "view": "partner_default", "private_text_included": false})"},
      {"not an object", R"([1, 2])",
       R"({"recent_partner_care": [], "view": "partner_default", "private_text_included": false})"},
  };
  for (const auto& c : cases) EXPECT_EQ(scrubPartnerComposableBody(parsed(c.upstream)), parsed(c.view)) << c.name;
  // Null is the exception: it comes back as null, whereas the list [1, 2] above yields the empty
  // stamped view.
  EXPECT_TRUE(scrubPartnerComposableBody(nullptr).is_null());
}

TEST(ComposableBodyScrub, PackFieldsAndTheirStrip) {
  // Names match after trimming and lower-casing, and hidden_ and private_ match as prefixes.
  for (const char* key : {"packs", " Menstrual_Cycle ", "hidden_anything", "PRIVATE_x", "current_feeling_cn",
                          "probability_permille", "needs_supply_change"}) {
    EXPECT_TRUE(v08ComposableBodyIsPackField(key)) << key;
  }
  // Near misses: part of a listed name is not enough, and hidden_ counts only at the start, so
  // unhidden_ stays.
  for (const char* key : {"pack", "cycle", "feeling_cn", "unhidden_", "care_kind"}) {
    EXPECT_FALSE(v08ComposableBodyIsPackField(key)) << key;
  }
  // List elements are kept and cleaned from within, so positions do not shift and the plain number
  // 4 passes through.
  EXPECT_EQ(v08ComposableBodyStripPackDeep(parsed(R"([{"packs": 1, "a": [{"hidden_b": 2, "c": 3}]}, 4])"), 0),
            parsed(R"([{"a": [{"c": 3}]}, 4])"));
  // below level 64 the value comes back as it is
  const Json deep = parsed(R"({"packs": 1})");
  EXPECT_EQ(v08ComposableBodyStripPackDeep(deep, 65), deep);
  // Level 64 is the last one still stripped; the object stays, emptied of its only member.
  EXPECT_EQ(v08ComposableBodyStripPackDeep(deep, 64), Json::object());
}

TEST(ComposableBodyScrub, WhoOfferedTheCare) {
  // The cases run from no statement at all, which counts as the partner's, to conflicting ones. A
  // single field naming the owner's side decides, so "by": "partner" beside "actor": "self" is not
  // the partner's.
  const struct {
    const char* entry;
    bool byPartner;
  } cases[] = {
      {R"({})", true},
      {R"({"by": "partner"})", true},
      {R"({"by": 1, "actor_side": null})", true},
      {R"({"actor_side": " OWNER "})", false},
      {R"({"author_side": "local_owner"})", false},
      {R"({"offered_by": "user"})", false},
      {R"({"by": "partner", "actor": "self"})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(v08ComposableBodyPartnerOffered(parsed(c.entry)), c.byPartner) << c.entry;
}

// Here the document is passed through and private parts are taken out, the reverse of the body
// view, so an unknown member like extra survives with its inner private_x removed.
TEST(EncountersScrub, DropsWithdrawnAndPrivateMaterialsAndPassesTheRestThrough) {
  // The materials go for different reasons: m1 is withdrawn, despite padding and lower case, m3 is
  // hidden by its visibility, and the text and the number are no entries. The status 5 of m4 can't
  // mean withdrawn, so m4 stays as it is.
  const Json upstream = parsed(R"({
    "ok": true, "reason": "r", "reason_code": "c",
    "encounters": [{"title_cn": "地图", "stage": "FIRST_GLANCE", "internal_monologue": "x"},
                   {"title_cn": "日记", "visibility": "private"}],
    "shared_materials": [
      {"material_id": "m1", "status": " withdrawn "},
      {"material_id": "m2", "status": "OPENED_PARTIAL", "secret_note": "s"},
      {"material_id": "m3", "status": "RECEIVED_UNOPENED", "visibility": "hidden"},
      {"material_id": "m4", "status": 5},
      "text", 3
    ],
    "npc_errands_and_hearsay": [{"npc_label_cn": "阿澄", "kind": "hearsay", "unshared_note": "n"}],
    "hidden_queue": [1], "private_count": 3, "extra": {"nested": {"private_x": 1, "y": 2}}
  })");
  const Json expected = parsed(R"({
    "ok": true, "reason": "r", "reason_code": "c",
    "encounters": [{"title_cn": "地图", "stage": "FIRST_GLANCE"}],
    "shared_materials": [{"material_id": "m2", "status": "OPENED_PARTIAL"}, {"material_id": "m4", "status": 5}],
    "npc_errands_and_hearsay": [{"npc_label_cn": "阿澄", "kind": "hearsay"}],
    "extra": {"nested": {"y": 2}},
    "view": "partner_default", "private_text_included": false
  })");
  EXPECT_EQ(scrubPartnerV03Encounters(upstream), expected);
  EXPECT_TRUE(scrubPartnerV03Encounters(nullptr).is_null());
  // Materials that are not a list are left alone, and the document's own "raw" view is overwritten
  // by the stamp.
  EXPECT_EQ(scrubPartnerV03Encounters(parsed(R"({"shared_materials": {"items": []}, "view": "raw"})")),
            parsed(R"({"shared_materials": {"items": []}, "view": "partner_default", "private_text_included": false})"));
}

}  // namespace
}  // namespace velkin
