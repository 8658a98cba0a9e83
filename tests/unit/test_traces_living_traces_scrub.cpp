// The room's scrubbers as fixture tables: a small living-traces document in, and what its partner
// view must hold (or lack) at a few places out. Every row runs the whole living-traces scrubber,
// so the deep filters around the matter space take part as they do in the route.
#include "features/traces/view/living_traces_scrub.h"
#include "features/traces/view/matter_space_scrub.h"
#include "support/living_traces_rooms.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace velkin {
namespace {

// At `pointer` the view holds `json`; a null `json` means the place is absent.
struct Holds {
  // A JSON pointer into the scrubbed view; the empty string stands for the whole view, which is
  // how some rows compare the complete result.
  const char* pointer;
  // Not owned, so the text must outlive the check. A row may pass c_str() of a temporary string,
  // as the patch note row does, because that temporary lives until the whole expectRows(...)
  // statement ends.
  const char* json;
};

// One scrubber run: the name labels failures, the document is the JSON text going in, and every
// entry of holds is checked against the same view.
struct Row {
  const char* name;
  // An owning string, since many rows build their document at run time through room() or by
  // joining generated text into it.
  std::string document;
  std::vector<Holds> holds;
};

// Stands apart from the JSON text "null": a place that exists and holds null still counts as
// present, so a row that expects a null value has to spell it out as text.
constexpr const char* kAbsent = nullptr;

// A document whose matter space is `space`.
std::string room(const std::string& space) { return R"({"matter_space": )" + space + "}"; }

// Scrubs each row's document once and checks the places listed for it. It returns void because the
// ASSERT below leaves the function with a plain return.
void expectRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    // Adds the row's name to each failure reported in this pass of the loop; the line number alone
    // would be the same for all rows.
    SCOPED_TRACE(row.name);
    // A typing error in a fixture makes parse throw, which fails the test instead of checking a
    // half-read document.
    const Json view = scrubPartnerV08LivingTraces(Json::parse(row.document));
    for (const Holds& h : row.holds) {
      // A pointer that is not empty must begin with a slash, or this constructor throws. Numbers
      // in it index the arrays of the view, after entries were dropped, not those of the document.
      const Json::json_pointer at(h.pointer);
      if (h.json == kAbsent) {
        // Prints the whole view, because a place that should be gone is easiest to understand next
        // to what is still around it.
        EXPECT_FALSE(view.contains(at)) << h.pointer << " in " << view.dump();
      } else {
        // Has to stop here, since at() below throws for a missing place. The return also skips the
        // remaining rows of the table, so one missing place can hide later failures.
        ASSERT_TRUE(view.contains(at)) << h.pointer << " missing from " << view.dump();
        // Compares parsed values, so spacing in the expected text does not matter, and numbers
        // compare by value: an expected 2000 matches 2000 as well as 2000.0.
        EXPECT_EQ(view.at(at), Json::parse(h.json)) << h.pointer;
      }
    }
  }
}

// Whether any string of the value (member names included) equals the id, trimmed and lower-cased.
bool names(const Json& value, const std::string& id) {
  // Only the value is normalised, not the id, so callers must pass the id trimmed and in lower
  // case or it can't match.
  if (value.is_string()) {
    std::string s = value.get<std::string>();
    // For a string of spaces only, find_first_not_of gives npos and this erases everything; the
    // next line then computes npos + 1, which is 0, and erases nothing from an empty string.
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // and the bytes of the Chinese texts can be negative as plain char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Whole strings are compared, so a sentence that merely mentions an id, such as one containing
    // zone-attic, does not count as naming it.
    return s == id;
  }
  if (value.is_object()) {
    // The key is wrapped in a Json string so that member names get the same trimming and
    // lower-casing as values; an id used as a map key is found too.
    for (const auto& [key, member] : value.items()) {
      if (names(Json(key), id) || names(member, id)) return true;
    }
  }
  if (value.is_array()) {
    for (const Json& element : value) {
      if (names(element, id)) return true;
    }
  }
  // Numbers, booleans and null can't name an id.
  return false;
}

// Three zones are withheld for three different reasons, and each is then referred to with odd
// case, with padding or from deep inside another entry, so a plain string comparison would not be
// enough to pass.
TEST(MatterSpaceScrub, PrivateZonesAndEveryReferenceToThem) {
  // Act a1 names zone-under in capitals several levels down and has to go. Act a2 only mentions
  // zone-attic inside a sentence and stays, because a reference is a whole string equal to the id
  // once trimmed and lower-cased.
  const std::string doc = room(R"({
    "zones": [
      {"zone_id": "home_shelf", "label_cn": "书架"},
      {"zone_id": "zone-attic", "visibility": "private"},
      {"zone_id": "Zone-Hidden-Nook"},
      {"zone_id": "zone-under", "parent_id": "subject_private_drawer"},
      "not a zone"
    ],
    "objects": [
      {"object_id": "cup", "parent_id": "home_shelf", "effective_zone_id": " ZONE-ATTIC ", "effective_place_id": "zone-under"}
    ],
    "active_arrangements": [
      {"zone_or_carrier_id": "zone-attic", "pattern": "row", "member_ids": ["cup"]},
      {"zone_or_carrier_id": "home_shelf", "pattern": "row", "member_ids": ["cup"]}
    ],
    "familiar_absence_cues": [
      {"epistemic_state": "witnessed_empty", "zero_blame": true, "cue_cn": "空了", "seen": [{"where": " Zone-Attic "}]},
      {"epistemic_state": " Witnessed_Empty ", "zero_blame": true, "cue_cn": "钥匙出门了", "expected_zone_id": "home_shelf"}
    ],
    "recent_acts": [
      {"act_id": "a1", "steps": [{"detail": {"deeper": {"zone": "ZONE-UNDER"}}}]},
      {"act_id": "a2", "intent_cn": "去过 zone-attic 附近", "steps": []}
    ]
  })");
  // Indexes count survivors: the home_shelf arrangement was second in the document and is expected
  // at 0 once the zone-attic one is gone. The cup itself stays and loses just the two members that
  // point at withheld zones.
  expectRows({{"zones by flag, by hidden id and by a private parent go; references to them go", doc,
               {{"/matter_space/zones", R"([{"zone_id": "home_shelf", "label_cn": "书架"}])"},
                {"/matter_space/objects/0/effective_zone_id", kAbsent},
                {"/matter_space/objects/0/effective_place_id", kAbsent},
                {"/matter_space/active_arrangements/0/zone_or_carrier_id", R"("home_shelf")"},
                {"/matter_space/active_arrangements/1", kAbsent},
                {"/matter_space/familiar_absence_cues",
                 R"([{"epistemic_state": "witnessed_empty", "zero_blame": true, "cue_cn": "钥匙出门了", "expected_zone_id": "home_shelf"}])"},
                {"/matter_space/recent_acts/0/act_id", R"("a2")"},
                {"/matter_space/recent_acts/1", kAbsent}}}});
}

// Many rows set a value on a limit beside one just past it: page 2000 stays and 2001 goes, offsets
// stay at -2000 and 2000 but not at -2001, a wait of 240 minutes stays and 241 goes, 24 material
// units stay and 25 go. A rejected value loses its member and is not clamped to the limit.
TEST(MatterSpaceScrub, ObjectMembers) {
  // An unfit value costs its own member, and a nested object goes once nothing in it is left:
  // transcribed_source keeps version_id in the first craft object and vanishes in the second,
  // whose only member was a hidden artifact. The carrier chain is filtered before it is cut to
  // eight. Of its 12 entries the two naming attic and the number go, nine remain, and s8 falls
  // off; cutting first would have left only five.
  expectRows({
      {"a sealed object shows no page, no flags and no sealed association",
       room(R"({"objects": [{"object_id": "letter", "sealed": true, "read_withheld": false, "bookmark_page": 2,
                "revisit_offset": 1, "anchor_page": 2, "subject_association": {"text": "还没想好", "sealed": true},
                "placement_relation": " Tucked_In "}]})"),
       {{"/matter_space/objects/0", R"({"object_id": "letter", "placement_relation": "tucked_in"})"}}},
      {"an anchor withheld only by its own flag hides the bookmark too",
       room(R"({"objects": [{"object_id": "b", "anchor_page_withheld": true, "bookmark_page": 5, "anchor_page": 5}]})"),
       {{"/matter_space/objects/0", R"({"object_id": "b"})"}}},
      {"page and tea bounds",
       room(R"({"objects": [
         {"object_id": "a", "bookmark_page": 0, "revisit_offset": -2000, "scalding_wait_minutes": 240},
         {"object_id": "b", "bookmark_page": 2001, "revisit_offset": 2000, "scalding_wait_minutes": 241},
         {"object_id": "c", "bookmark_page": 2000.0, "revisit_offset": -2001, "scalding_wait_minutes": 0.5, "anchor_page": "3"}]})"),
       {{"/matter_space/objects/0", R"({"object_id": "a", "revisit_offset": -2000, "scalding_wait_minutes": 240})"},
        {"/matter_space/objects/1", R"({"object_id": "b", "revisit_offset": 2000})"},
        {"/matter_space/objects/2", R"({"object_id": "c", "bookmark_page": 2000})"}}},
      {"scalding stamps: a zone is needed, the clock's range and no path",
       room(R"({"objects": [
         {"object_id": "a", "scalding_until_iso": " 2031-05-01T15:30:00+08:00 "},
         {"object_id": "b", "scalding_until_iso": "2031-05-01T15:30:00"},
         {"object_id": "c", "scalding_until_iso": "1600-01-01T00:00:00Z"},
         {"object_id": "d", "scalding_until_iso": "下午三点半"},
         {"object_id": "e", "scalding_until_iso": 1714555800}]})"),
       {{"/matter_space/objects/0/scalding_until_iso", R"("2031-05-01T15:30:00+08:00")"},
        {"/matter_space/objects/1/scalding_until_iso", kAbsent},
        {"/matter_space/objects/2/scalding_until_iso", kAbsent},
        {"/matter_space/objects/3/scalding_until_iso", kAbsent},
        {"/matter_space/objects/4/scalding_until_iso", kAbsent}}},
      {"loans: no lender that is a path or a drive, rings as tokens, an empty loan goes",
       room(R"({"objects": [
         {"object_id": "a", "loan_meta": {"lender_label_cn": "C:\\书店", "source_ring": "Corner_Shelf", "loan_status": " Borrowed ",
                                          "due_at": "2025-04-01", "ownership_preserved": true, "return_target_id": " Home_Shelf "}},
         {"object_id": "b", "loan_meta": {"lender_label_cn": "~/books", "source_ring": "corner shelf"}},
         {"object_id": "c", "loan_meta": {"lender_label_cn": "街角书店", "source_ring": "ring.1", "return_target_id": "drawer_private",
                                          "due_at": "file:///x", "shopkeeper_received": "yes"}},
         {"object_id": "d", "loan_meta": "borrowed"}]})"),
       {{"/matter_space/objects/0/loan_meta",
         R"({"source_ring": "corner_shelf", "loan_status": "borrowed", "due_at": "2025-04-01", "ownership_preserved": true, "return_target_id": "home_shelf"})"},
        {"/matter_space/objects/1/loan_meta", kAbsent},
        {"/matter_space/objects/2/loan_meta", R"({"lender_label_cn": "街角书店"})"},
        {"/matter_space/objects/3/loan_meta", kAbsent}}},
      {"craft",
       room(R"({"objects": [{"object_id": "box", "material_units": 24.0, "assembly_role": " HOST_FRAME ", "fit_status": "snug",
                "wear_state": "patched", "patch_note_cn": "  缠了一圈胶带  ", "assembled_into_id": "shelf-private",
                "assembled_parts_ids": [" Part-1 ", "part-hidden", 3, "", "subject_private_drawer"],
                "transcribed_source": {"version_id": " v3 ", "artifact_id": "art-private", "transcribed_at": "  ", "extra": 1}},
               {"object_id": "kit", "material_units": 25, "patch_note_cn": 7, "assembled_parts_ids": ["x-hidden"],
                "transcribed_source": {"artifact_id": "hidden-art"}}]})"),
       {{"/matter_space/objects/0",
         R"({"object_id": "box", "material_units": 24, "assembly_role": "host_frame", "wear_state": "patched",
             "patch_note_cn": "缠了一圈胶带", "assembled_parts_ids": ["Part-1"], "transcribed_source": {"version_id": "v3"}})"},
        {"/matter_space/objects/1", R"({"object_id": "kit"})"}}},
      {"a patch note of 121 characters goes, one of 120 stays",
       room(R"({"objects": [{"object_id": "a", "patch_note_cn": ")" + std::string(121, 'p') + R"("},
                            {"object_id": "b", "patch_note_cn": ")" + std::string(120, 'p') + R"("}]})"),
       {{"/matter_space/objects/0/patch_note_cn", kAbsent},
        {"/matter_space/objects/1/patch_note_cn", ("\"" + std::string(120, 'p') + "\"").c_str()}}},
      {"observation, inscription and continuity",
       room(R"({"zones": [{"zone_id": "attic", "private": true}], "objects": [{"object_id": "scarf",
                "subject_last_seen_parent": "x", "impression_stale": true, "last_observed_at": "t", "children_ids": ["y"],
                "inscribed_text_cn": "  写着一句话  ", "note_legibility": " Smudged ",
                "effective_zone_label_cn": "私人 private 角落", "effective_place_label_cn": " 码头长椅 ",
                "carried_on_journey": "yes",
                "carrier_chain": [{"object_id": "tote", "label_cn": "帆布包"}, "Attic", {"object_id": "attic"}, 4,
                                  "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"],
                "subject_association": {"text": " 想起外公 ", "by": " Owner ", "at": "C:\\x"}}]})"),
       {{"/matter_space/objects/0",
         R"({"object_id": "scarf", "inscribed_text_cn": "写着一句话", "note_legibility": "smudged",
             "effective_place_label_cn": "码头长椅",
             "carrier_chain": [{"object_id": "tote", "label_cn": "帆布包"}, "s1", "s2", "s3", "s4", "s5", "s6", "s7"],
             "subject_association": {"text": "想起外公", "by": "subject"}})"}}},
      {"member names are not this scrubber's business",
       room(R"({"objects": [{"object_id": "a", "hidden": "kept", "secret": "kept", "private_space": "kept", "hidden_x": "gone"}]})"),
       {{"/matter_space/objects/0", R"({"object_id": "a", "hidden": "kept", "secret": "kept", "private_space": "kept"})"}}},
  });
}

// Covers the lists and maps beside the objects, where the question is whether a bad entry costs
// the entry, the whole list or nothing else.
TEST(MatterSpaceScrub, SubLists) {
  std::string forty;
  // Writes the ids m0 to m39 as quoted JSON strings, with a comma before each one but the first,
  // so that the text can be set straight between the brackets of member_ids.
  for (int i = 0; i < 40; ++i) forty += (i ? ",\"m" : "\"m") + std::to_string(i) + "\"";
  // A private member drops its whole arrangement rather than leaving a gap, while too many members
  // are merely cut: m31 at index 31 is the last of the 32 kept. Nicknames are keyed anew by zone
  // id, so the entry under "k" comes out under "desk". A cue list of the wrong type becomes [],
  // yet recent_acts holding a string passes through unchanged.
  expectRows({
      {"arrangements: a private third member drops all; 40 members keep 32; a bad pattern drops",
       room(R"({"active_arrangements": [
         {"zone_or_carrier_id": "shelf", "pattern": "row", "member_ids": ["a", "b", "note-PRIVATE", "d"]},
         {"zone_or_carrier_id": "shelf", "pattern": " Stack ", "member_ids": [)" + forty + R"(], "arrangement_id": "arr-1",
          "subject_association": {"text": "一排", "by": "partner_side"}},
         {"zone_or_carrier_id": "shelf", "pattern": "spiral", "member_ids": ["a"]},
         {"zone_or_carrier_id": "shelf", "pattern": "row", "member_ids": []}]})"),
       {{"/matter_space/active_arrangements/0/pattern", R"("stack")"},
        {"/matter_space/active_arrangements/0/arrangement_id", R"("arr-1")"},
        {"/matter_space/active_arrangements/0/subject_association", R"({"text": "一排", "by": "partner"})"},
        {"/matter_space/active_arrangements/0/member_ids/31", R"("m31")"},
        {"/matter_space/active_arrangements/0/member_ids/32", kAbsent},
        {"/matter_space/active_arrangements/1", kAbsent}}},
      {"nicknames: only the shared ones, by zone id",
       room(R"({"zone_nicknames": {
         " sill ": {"nickname_cn": "发呆台", "shared_with_partner": true},
         "shelf": {"nickname_cn": "书墙", "shared_with_partner": false},
         "k": {"zone_id": "desk", "nickname_cn": " 写字台 ", "shared_with_partner": true},
         "attic-private": {"nickname_cn": "秘密基地", "shared_with_partner": true}}})"),
       {{"/matter_space/zone_nicknames",
         R"({"sill": {"zone_id": "sill", "nickname_cn": "发呆台", "shared_with_partner": true},
             "desk": {"zone_id": "desk", "nickname_cn": "写字台", "shared_with_partner": true}})"}}},
      {"nicknames: none shared, the member goes",
       room(R"({"zone_nicknames": {"shelf": {"nickname_cn": "书墙"}}})"), {{"/matter_space/zone_nicknames", kAbsent}}},
      {"cues: not a list gives []; no zero_blame drops",
       room(R"({"familiar_absence_cues": {"a": 1}, "workspace_scaffolds": [{"zone_id": "desk", "startup_ease": " ready_at_hand ",
                "summary_cn": "茶具在手边"}, {"zone_id": "attic-private"}, {"extra": 1}], "recent_acts": "x"})"),
       {{"/matter_space/familiar_absence_cues", "[]"},
        {"/matter_space/workspace_scaffolds",
         R"([{"zone_id": "desk", "startup_ease": "ready_at_hand", "summary_cn": "茶具在手边"}])"},
        {"/matter_space/recent_acts", R"("x")"}}},
      {"cues: zero_blame must be the boolean true",
       room(R"({"familiar_absence_cues": [{"epistemic_state": "witnessed_empty", "cue_cn": "a"},
                                            {"epistemic_state": "witnessed_empty", "zero_blame": "true"}]})"),
       {{"/matter_space/familiar_absence_cues", "[]"}}},
  });
}

// The corner is rebuilt rather than copied: whatever the document claims, the expected view has
// obligation_debt 0 and messy_guilt false, and the counts are made to agree with each other when a
// capacity is known.
TEST(MatterSpaceScrub, StagingCorner) {
  // With capacity 4, the 9 occupied slots are cut to 4, which gives 4 - 4 = 0 free slots and a
  // full corner. A capacity of 20 is dropped, and then free_slots and is_full are taken as given
  // while 97 occupied becomes 0. In the corner made from its zone, a, b and c count as occupied,
  // so 4 - 3 = 1 slot is free, though b's label is held back and c has none.
  expectRows({
      {"more occupied than its capacity",
       room(R"({"staging_corner": {"zone_id": " Home_Staging_Corner ", "capacity_slots": 4, "occupied_slots": 9,
                "obligation_debt": 3, "messy_guilt": true, "label_cn": " 门口暂放角 ", "note_cn": "  "}})"),
       {{"/matter_space/staging_corner",
         R"({"zone_id": "home_staging_corner", "label_cn": "门口暂放角", "capacity_slots": 4, "occupied_slots": 4,
             "free_slots": 0, "is_full": true, "obligation_debt": 0, "messy_guilt": false})"}}},
      {"a capacity past 12 is none: free slots and fullness copied when valid",
       room(R"({"staging_corner": {"zone_id": "home_staging_corner", "capacity_slots": 20, "occupied_slots": 97,
                "free_slots": 3, "is_full": false, "item_labels_cn": ["围巾", "旧日记", "抽屉钥匙", " 帆布包 ", 5, "a-private"]}})"),
       {{"/matter_space/staging_corner",
         R"({"zone_id": "home_staging_corner", "occupied_slots": 0, "free_slots": 3, "is_full": false,
             "obligation_debt": 0, "messy_guilt": false, "item_labels_cn": ["围巾", "帆布包"]})"}}},
      {"another zone is no staging corner",
       room(R"({"staging_corner": {"zone_id": "shelf"}})"), {{"/matter_space/staging_corner", kAbsent}}},
      {"made from its zone and the three objects placed there",
       room(R"({"zones": [{"zone_id": "home_staging_corner", "label_cn": "暂放角", "capacity_slots": 4}],
                "objects": [{"object_id": "a", "parent_id": "home_staging_corner", "label_cn": "围巾"},
                            {"object_id": "b", "parent_id": " HOME_STAGING_CORNER ", "label_cn": "日记本"},
                            {"object_id": "c", "parent_id": "home_staging_corner"},
                            {"object_id": "d", "parent_id": "shelf"}]})"),
       {{"/matter_space/staging_corner",
         R"({"zone_id": "home_staging_corner", "label_cn": "暂放角", "capacity_slots": 4, "occupied_slots": 3,
             "free_slots": 1, "is_full": false, "obligation_debt": 0, "messy_guilt": false, "item_labels_cn": ["围巾"]})"}}},
      {"none without its zone", room(R"({"zones": [], "objects": []})"), {{"/matter_space/staging_corner", kAbsent}}},
  });
}

// Covers the stamp of view and private_text_included, the read status in its two places, and the
// boundary states, which are rebuilt entry by entry with their own rules for counts and labels.
TEST(LivingTracesScrub, ReadStatusAndBoundaryStates) {
  // The count depends on the status: EMPTY without a count gives 0, a PRIVATE or UNAVAILABLE zone
  // gives null even when the document has 2 or 4, and -1 also gives null. The private attic keeps
  // its entry here, since the boundary state is what says that a zone is closed. In the map form
  // the key supplies a missing zone_id; a list has no key, so its first entry stays without one.
  expectRows({
      {"the stamp on anything, a refusal's members kept", R"({"ok": false, "reason": " 忙 ", "reason_code": "BUSY"})",
       {{"", R"({"ok": false, "reason": " 忙 ", "reason_code": "BUSY", "view": "partner_default", "private_text_included": false})"}}},
      {"not an object", "[1, 2]", {{"", R"({"view": "partner_default", "private_text_included": false})"}}},
      {"a padded lower-case status", R"({"matter_space_read_status": " ready "})", {{"/matter_space_read_status", R"("READY")"}}},
      {"a status outside the five", R"({"matter_space_read_status": "LOST"})", {{"/matter_space_read_status", kAbsent}}},
      {"a number", R"({"matter_space_read_status": 1})", {{"/matter_space_read_status", kAbsent}}},
      {"never added", "{}", {{"/matter_space_read_status", kAbsent}, {"/zone_boundary_states", kAbsent}}},
      {"the matter space's read_status gives its status and stays",
       room(R"({"read_status": " empty "})"),
       {{"/matter_space/matter_space_read_status", R"("EMPTY")"}, {"/matter_space/read_status", R"(" empty ")"}}},
      {"the matter space's own status wins, even when it is not one of the five",
       room(R"({"read_status": "ok", "matter_space_read_status": "gone"})"),
       {{"/matter_space/matter_space_read_status", kAbsent}, {"/matter_space/read_status", R"("ok")"}}},
      {"boundary states by zone",
       R"({"zone_boundary_states": {
           "drawer": {"storage_status": " private "},
           "counter": {"status": "occupied", "item_count": 3.0, "extra": 1},
           "fridge": {"storage_status": "EMPTY"},
           "sill": {"storage_status": "available", "item_count": -1},
           "shelf": {"storage_status": "lost"},
           "attic": {"storage_status": "PRIVATE", "label_cn": "阁楼小箱", "item_count": 2, "visibility": "private"},
           "nook": {"storage_status": "unavailable", "item_count": 4, "zone_id": " nook-1 "},
           "bad": "x"}})",
       {{"/zone_boundary_states",
         R"({"drawer": {"storage_status": "PRIVATE", "zone_id": "drawer", "label_cn": "私人抽屉", "item_count": null},
             "counter": {"storage_status": "OCCUPIED", "zone_id": "counter", "item_count": 3},
             "fridge": {"storage_status": "EMPTY", "zone_id": "fridge", "item_count": 0},
             "sill": {"storage_status": "AVAILABLE", "zone_id": "sill", "item_count": null},
             "attic": {"storage_status": "PRIVATE", "zone_id": "attic", "label_cn": "阁楼小箱", "item_count": null},
             "nook": {"storage_status": "UNAVAILABLE", "zone_id": "nook-1", "item_count": null}})"}}},
      {"boundary states as a list, and in the matter space",
       room(R"({"zone_boundary_states": [{"storage_status": "private"}, {"status": "EMPTY", "zone_id": "z"}, 3]})"),
       {{"/matter_space/zone_boundary_states",
         R"([{"storage_status": "PRIVATE", "label_cn": "私人抽屉", "item_count": null},
             {"storage_status": "EMPTY", "zone_id": "z", "item_count": 0}])"}}},
      {"a boundary-state member that is a string goes", R"({"zone_boundary_states": "x"})",
       {{"/zone_boundary_states", kAbsent}}},
  });
}

// The members here can sit at the top of the document, and the ecology also under data, so both
// places are checked. Each row decides between dropping a single member and dropping the whole
// object.
TEST(LivingTracesScrub, MicrozoneEcologyPreviewAndInscriptions) {
  // One text serves both places. Its visibility is padded and capitalised on purpose and must
  // still count as shared, and its window_state is longer than the 16 characters that the expected
  // view keeps.
  const char* shared = R"({"visibility": " Shared ", "preserved_work_ref": " work-1 ", "continuity_preserved": true,
                           "weather": "小雨", "lamp_on": false, "window_state": "a window state far past sixteen"})";
  // Reasons are filtered first and cut afterwards: of ten, the blank one and the one with a hidden
  // word go, and the first six of the other eight stay, a to f. An ecology without any visibility
  // still shows its weather but not the preserved work. The slot count -1 is dropped inside a
  // placement preview, while the same member alone in a document is left as it was.
  expectRows({
      {"shared continuity shows, at the top and under data",
       std::string(R"({"microzone_ecology": )") + shared + R"(, "data": {"microzone_ecology": )" + shared + "}}",
       {{"/microzone_ecology",
         R"({"weather": "小雨", "lamp_on": false, "window_state": "a window state f", "preserved_work_ref": "work-1",
             "continuity_preserved": true})"},
        {"/data/microzone_ecology/preserved_work_ref", R"("work-1")"}}},
      {"continuity of an unshared ecology does not",
       R"({"microzone_ecology": {"visibility": "shared", "shared_with_partner": false, "preserved_work_ref": "w", "weather": "晴"},
           "data": {"microzone_ecology": {"preserved_work_ref": "w", "weather": "晴"}}})",
       {{"/microzone_ecology", kAbsent}, {"/data/microzone_ecology", R"({"weather": "晴"})"}}},
      {"salient reasons and spots",
       R"({"microzone_ecology": {"salient_reasons": ["a", "b", " ", "hidden 心事", "c", "d", "e", "f", "g", "h"],
           "spots": {"east": {"light_quality": " dim ", "raw": 1}, "bed": {"note": "x"}, "desk": null}}})",
       {{"/microzone_ecology",
         R"({"salient_reasons": ["a", "b", "c", "d", "e", "f"], "spots": {"east": {"light_quality": "dim"}}})"}}},
      {"a single reason, and an ecology with nothing to show goes",
       R"({"microzone_ecology": {"salient_reasons": " 雨声密 "}, "data": {"microzone_ecology": {"visibility": "shared"}}})",
       {{"/microzone_ecology", R"({"salient_reasons": ["雨声密"]})"}, {"/data/microzone_ecology", kAbsent}}},
      {"a placement preview at the top",
       R"({"can_place": "yes", "slots_after": -1, "slots_used_before": 2.0, "target_parent_id": "subject_private_drawer",
           "predicted_effects_cn": "多一件"})",
       {{"/can_place", kAbsent}, {"/slots_after", kAbsent}, {"/slots_used_before", "2"}, {"/target_parent_id", kAbsent},
        {"/predicted_effects_cn", R"(["多一件"])"}}},
      {"preview members without a preview stay", R"({"slots_after": -1})", {{"/slots_after", "-1"}}},
      {"inscriptions without empty entries",
       R"({"inscriptions_by_object": {"a": [], "b": null, "c": "窗框上的字", "d": [{"note_text": "x"}]}})",
       {{"/inscriptions_by_object", R"({"c": "窗框上的字", "d": [{"note_text": "x"}]})"}}},
  });
}

// The flag that makes obj-diary private sits on the entry itself, so once the filter has removed
// the entry it can no longer be read. The ids must therefore be collected first. Three references
// depend on that order: the pen loses its target_id, and the arrangement and the first act go
// entirely.
TEST(LivingTracesScrub, TheHiddenSetComesFromTheUnfilteredMatterSpace) {
  // The filter drops the diary before the matter space is scrubbed; what names it must go still.
  expectRows({{"references to an object the filter dropped", room(R"({
      "objects": [{"object_id": "obj-diary", "visibility": "private"}, {"object_id": "pen", "target_id": "OBJ-DIARY"}],
      "active_arrangements": [{"zone_or_carrier_id": "desk", "pattern": "row", "member_ids": ["pen", "obj-diary"]}],
      "recent_acts": [{"intent_cn": "合上", "object_id": " obj-diary "}, {"intent_cn": "写字", "object_id": "pen"}]})"),
               {{"/matter_space/objects", R"([{"object_id": "pen"}])"},
                {"/matter_space/active_arrangements", "[]"},
                {"/matter_space/recent_acts", R"([{"intent_cn": "写字", "object_id": "pen"}])"}}}});
}

// An act whose id string lies `levels` levels below it, inside nested {"steps": [...]}.
std::string nestedAct(int levels, const std::string& id) {
  // An id directly in the innermost steps list lies at an even level, counting the act as 0, its
  // list as 1 and the id as 2. An odd level needs one more object around the id, hence the two
  // shapes.
  const bool even = levels % 2 == 0;
  // Each wrap adds an object and a list, so two levels. For 40 levels this gives (40 - 2) / 2 = 19
  // wraps, and 2 + 2 * 19 = 40; for 5 levels it gives one wrap around the {"ref": id} form. Levels
  // below 2 can't be built: no wrap is added and the id ends up deeper than asked.
  const int wraps = even ? (levels - 2) / 2 : (levels - 3) / 2;
  std::string open, close;
  for (int i = 0; i < wraps; ++i) {
    open += R"({"steps": [)";
    // All closing pieces are alike, so appending them in the same order as the opening ones still
    // balances the nesting.
    close += "]}";
  }
  // The id is pasted in without escaping, so it must not contain quotes or backslashes.
  const std::string inner = even ? "\"" + id + "\"" : R"({"ref": ")" + id + R"("})";
  // The depth goes into act_id so that a test can tell from the view which act survived.
  return R"({"act_id": "deep)" + std::to_string(levels) + R"(", "steps": [)" + open + inner + close + "]}";
}

// A walk that stops at a depth limit has to choose an answer for what it did not look at. Here
// that answer must be to withhold, even when the unvisited part holds nothing private.
TEST(MatterSpaceScrub, DeepWalksFailClosed) {
  // Depth and content are crossed: 60 and 40 levels with the hidden zone, 40 and 50 with the open
  // one. Only the open one at 40 should stay; the one at 50 is dropped for its depth alone.
  const std::string acts = "[" + nestedAct(60, "zone-attic") + "," + nestedAct(40, "zone-attic") + "," +
                           nestedAct(40, "zone-open") + "," + nestedAct(50, "zone-open") + "]";
  const Json view = scrubPartnerV08LivingTraces(Json::parse(
      room(R"({"zones": [{"zone_id": "zone-attic", "private": true}, {"zone_id": "zone-open"}], "recent_acts": )" + acts + "}")));
  const Json& kept = view["matter_space"]["recent_acts"];
  // An ASSERT because the lines below read kept[0], which needs an element to be there.
  ASSERT_EQ(kept.size(), 1u) << kept.dump();
  // Two of the acts are called deep40, so the name proves only the depth; the next check tells the
  // clean one from the one naming zone-attic.
  EXPECT_EQ(kept[0]["act_id"], "deep40") << "the clean act within 48 levels is the only one left";
  EXPECT_FALSE(names(kept[0], "zone-attic"));
  // The set is empty and zone-open is an ordinary id, so nothing can match and true can come only
  // from the depth. The last argument is the level at which the walk starts counting.
  EXPECT_TRUE(v08MatterContainsHiddenRef(Json::parse(nestedAct(50, "zone-open")), V08HiddenRefs{}, 0))
      << "past 48 levels counts as holding a hidden id";
  // The counterpart to the line above: within the limit, a clean act is not reported. The next
  // line puts the private drawer at the same depth, with capitals and a trailing space, and it has
  // to be found.
  EXPECT_FALSE(v08MatterContainsPrivateRef(Json::parse(nestedAct(40, "zone-open")), 0));
  EXPECT_TRUE(v08MatterContainsPrivateRef(Json::parse(nestedAct(40, "Subject_Private_Drawer ")), 0));
}

// Being inside something withheld is inherited through any number of steps, while merely pointing
// at it is not. An entry of the first kind goes with its contents; one of the second kind stays
// and loses the pointer.
TEST(MatterSpaceScrub, WithheldEntriesTakeTheirContentsAndReferencesWithThem) {
  // From the private attic the chain runs to box, then to photo, tin-inner and box-lid, then to
  // pin in tin-inner and clip in box-lid. These links use parent_id, container_object_id and
  // zone_id, and " BOX " must match box. Separately, the unshared staging corner takes the scarf
  // with it. Shelf, porch and cup lie in nothing withheld.
  const Json view = scrubPartnerV08LivingTraces(Json::parse(room(R"({
    "zones": [
      {"zone_id": "shelf"},
      {"zone_id": "attic", "visibility": "private"},
      {"zone_id": "tin-inner", "container_object_id": "box"},
      {"zone_id": "box-lid", "parent_id": " BOX "},
      {"zone_id": "home_staging_corner", "shared": false},
      {"zone_id": "porch", "object_ids": ["photo", "cup"], "target_id": "tin-inner"}
    ],
    "objects": [
      {"object_id": "box", "parent_id": "attic"},
      {"object_id": "photo", "parent_id": "box"},
      {"object_id": "pin", "zone_id": "tin-inner"},
      {"object_id": "clip", "container_object_id": "box-lid"},
      {"object_id": "scarf", "parent_id": "home_staging_corner"},
      {"object_id": "cup", "parent_id": "shelf", "home_parent_id": "attic", "proposed_for_object_id": "photo",
       "source_object_ids": ["photo", "cup-2"], "assembled_into_id": "box", "carrier_chain": ["pin", "porch"]}
    ],
    "active_arrangements": [{"zone_or_carrier_id": "shelf", "pattern": "row", "member_ids": ["cup", "photo"]}],
    "staging_corner": {"zone_id": "home_staging_corner", "occupied_slots": 1},
    "recent_acts": [{"object_id": "clip"}, {"object_id": "cup"}]
  })")));
  const Json& space = view["matter_space"];
  // The porch names the photo and tin-inner but is not inside either, so it stays: its list loses
  // one element and its target_id goes.
  EXPECT_EQ(space["zones"], Json::parse(R"([{"zone_id": "shelf"}, {"zone_id": "porch", "object_ids": ["cup"]}])"));
  // The cup's former home, its proposed target and what it was assembled into are all withheld, so
  // those members go. The id cup-2 belongs to no entry of the document and stays, since only ids
  // known to be hidden are removed.
  EXPECT_EQ(space["objects"],
            Json::parse(R"([{"object_id": "cup", "parent_id": "shelf", "source_object_ids": ["cup-2"], "carrier_chain": ["porch"]}])"));
  // The arrangement goes as a whole because the photo is a member, although the cup in it is
  // visible; the list itself remains, empty.
  EXPECT_EQ(space["active_arrangements"], Json::array());
  // The document supplies a finished staging corner, so its absence shows that the zone's shared
  // flag outweighs a ready entry.
  EXPECT_FALSE(space.contains("staging_corner")) << "its zone is withheld";
  // The clip's act can be dropped only if the chain was followed to its end, from clip over
  // box-lid and box to attic.
  EXPECT_EQ(space["recent_acts"], Json::parse(R"([{"object_id": "cup"}])"));
  // Searches the whole matter space, member names included, so a leftover in a place that the
  // checks above do not list would be found as well.
  for (const char* id : {"attic", "box", "photo", "tin-inner", "pin", "box-lid", "clip", "scarf", "home_staging_corner"}) {
    EXPECT_FALSE(names(space, id)) << id;
  }

  // The photo comes before the box that holds it, and the box is known to be withheld only through
  // the attic. One pass in document order would miss the photo, so the set has to grow until
  // nothing new is added.
  V08HiddenRefs set = v08MatterHiddenRefs(Json::parse(R"({"zones": [{"zone_id": "attic", "private": true}],
      "objects": [{"object_id": "Photo", "parent_id": "box"}, {"object_id": "box", "parent_id": "attic"}]})"));
  // The ids are held in lower case, Photo as photo, and the private drawer is in the set though
  // the document does not name it. The parentheses around the braced set keep the macro from
  // reading its commas as argument separators.
  EXPECT_EQ(set, (V08HiddenRefs{"subject_private_drawer", "attic", "box", "photo"})) << "closed whatever the order";
}

// Calls the helpers directly, mainly to fix the answers at their edges: empty input, a null set,
// and near misses that must not match.
TEST(MatterSpaceScrub, PureHelpers) {
  EXPECT_EQ(v08MatterCleanLoanToken(" Corner_Shelf-2 ", 32), "corner_shelf-2");
  // An empty result means the token is rejected. It is refused as a whole for an inner space, a
  // dot, a non-ASCII character or a 33rd character, rather than repaired or shortened.
  EXPECT_EQ(v08MatterCleanLoanToken("corner shelf", 32), "");
  EXPECT_EQ(v08MatterCleanLoanToken("ring.1", 32), "");
  EXPECT_EQ(v08MatterCleanLoanToken(std::string(33, 'a'), 32), "");
  EXPECT_EQ(v08MatterCleanLoanToken("书店", 32), "");
  // A slash or backslash anywhere, a leading tilde or dot, a percent-wrapped variable and the
  // file: prefix in either case each have to count as a path.
  for (const char* path : {"a/b", "a\\b", "http://x", "~me", ".hidden", "D:\\x c:", "%APPDATA%", "%UserProfile%", "FILE:x",
                           "\\\\?\\x"}) {
    EXPECT_TRUE(v08MatterLooksLikeLoanPath(path)) << path;
  }
  // A colon alone makes no path: "d:" and "shop:1" are accepted as labels, while the drive letter
  // followed by a backslash in the list above is not.
  for (const char* label : {"", "  ", "街角书店", "d:", "shop:1"}) EXPECT_FALSE(v08MatterLooksLikeLoanPath(label)) << label;
  const V08HiddenRefs set{"subject_private_drawer", "attic"};
  EXPECT_TRUE(v08MatterRefersHidden(" ATTIC ", &set));
  EXPECT_FALSE(v08MatterRefersHidden("attic stairs", &set));
  // A null set leaves only the wording of the id to judge by, so attic passes here and x-hidden on
  // the next line does not.
  EXPECT_FALSE(v08MatterRefersHidden("attic", nullptr));
  EXPECT_TRUE(v08MatterRefersHidden("x-hidden", nullptr));
  EXPECT_FALSE(v08MatterRefersHidden("", &set));
  // Labels are held to a stricter rule than ids: besides equalling a hidden id, a label is blocked
  // for a word inside it, such as SECRET in the middle of the next one.
  EXPECT_TRUE(v08StagingCornerLabelBlocked(" Attic ", &set));
  EXPECT_TRUE(v08StagingCornerLabelBlocked("我的 SECRET 盒子", nullptr));
  EXPECT_FALSE(v08StagingCornerLabelBlocked("围巾", &set));
  EXPECT_EQ(v08ScrubMatterSpace(Json(nullptr), nullptr), Json(nullptr));
  EXPECT_FALSE(scrubV08MicrozoneEcology(Json("x")));
  // Null stays null and gets no stamp, unlike the list [1, 2] in the read status table, which
  // becomes an object holding just the stamp.
  EXPECT_EQ(scrubPartnerV08LivingTraces(Json(nullptr)), Json(nullptr));
}

// make test only replays the fuzz corpus, so the room generator of the fuzz target runs here over
// fixed seeds; an unscrubbed room must fail the same check.
TEST(LivingTracesScrub, GeneratedRoomsKeepTheirSecrets) {
  // The standard fixes the sequence of mt19937 for a given seed, so each run sees the same 400
  // rooms and a failure can be repeated.
  std::mt19937 random(20250314);
  // The three counters show that the loop really tested something: a generator that hid nothing,
  // or a check that accepted everything, would otherwise let all rounds pass.
  std::size_t withheld = 0;
  std::size_t visible = 0;
  std::size_t caught = 0;
  for (int round = 0; round < 400; ++round) {
    // The input grows by one byte a round, from 64 bytes to 463 in the last of the 400 rounds, so
    // rooms are generated from short and longer inputs.
    std::vector<std::uint8_t> bytes(64 + round % 700);
    // Keeps the low eight bits of each 32-bit number.
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    const GeneratedRoom room = generateLivingTracesRoom(bytes);
    // The check returns a description of the fault, and an empty one means that the room passed.
    // The full document is printed so that the failing room can be made into a fixture.
    EXPECT_EQ(livingTracesRoomFault(room, scrubPartnerV08LivingTraces(room.document)), "") << room.document.dump();
    withheld += room.withheldIds.size();
    visible += room.visibleIds.size();
    // A copy of the raw document gets the two stamp members by hand, so that the check can't
    // reject it merely for lacking them and has to notice the unscrubbed content.
    Json unscrubbed = room.document;
    unscrubbed["view"] = "partner_default";
    unscrubbed["private_text_included"] = false;
    // A room without withheld ids has no secret to leak, so it is not counted as something the
    // check should have caught.
    if (!room.withheldIds.empty()) caught += livingTracesRoomFault(room, unscrubbed).empty() ? 0 : 1;
  }
  // Over 400 rooms this asks for more than one withheld id per room on average, and the next line
  // asks the same of the visible ones, so that scrubbing everything away isn't rewarded.
  EXPECT_GT(withheld, 400u) << "the generator withholds too little to test anything";
  EXPECT_GT(visible, 400u);
  // Not every raw room has to fail, as some may withhold nothing, but more than 300 of the 400
  // must.
  EXPECT_GT(caught, 300u) << "the check lets unscrubbed rooms pass";
}

}  // namespace
}  // namespace velkin
