// The everyday drawers' scrubbers of the desk, home-keepsake, workbench, trio and plans documents,
// and the delivered-text rule they apply: tables of (document -> the partner's copy), each checked
// for leaving its input as it was.
#include "features/drawers/home_drawer_scrub.h"
#include "living/delivered_text.h"
#include "living/drawer_scrub.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

Json doc(const char* text) { return Json::parse(text); }

TEST(DeliveredText, EachGateAddsItsOwnCondition) {
  const struct {
    const char* name;
    const char* entry;
    bool available, letter, delivered;  // the outcome under each gate
  } cases[] = {
      {"delivered and available", R"({"state":"LOCAL_DELIVERED","status":"available","delivered":true})", true, true, true},
      {"state in another case", R"({"state":"local_delivered","status":"available","delivered":true})", false, false, false},
      {"not delivered yet", R"({"state":"QUEUED","status":"available","delivered":true})", false, false, false},
      {"withdrawn pin, delivered letter", R"({"state":"LOCAL_DELIVERED","status":"withdrawn","delivered":true})", false, true, true},
      {"withheld letter", R"({"state":"LOCAL_DELIVERED","status":"withheld","delivered":true})", false, false, true},
      {"delivered missing", R"({"state":"LOCAL_DELIVERED","status":"available"})", true, false, false},
      {"delivered as text", R"({"state":"LOCAL_DELIVERED","status":"sent","delivered":"true"})", false, false, false},
      {"text withheld", R"({"state":"LOCAL_DELIVERED","status":"available","delivered":true,"text_withheld":true})", false, false, false},
      {"text_withheld not a boolean", R"({"state":"LOCAL_DELIVERED","status":"available","delivered":true,"text_withheld":"true"})", true, true, true},
      {"not an object", R"(["LOCAL_DELIVERED"])", false, false, false},
  };
  for (const auto& c : cases) {
    const Json entry = doc(c.entry);
    EXPECT_EQ(isTextDeliveredToPartner(entry, DeliveryGate::StatusAvailable), c.available) << c.name;
    EXPECT_EQ(isTextDeliveredToPartner(entry, DeliveryGate::LetterDelivered), c.letter) << c.name;
    EXPECT_EQ(isTextDeliveredToPartner(entry, DeliveryGate::Delivered), c.delivered) << c.name;
  }
}

struct ScrubCase {
  const char* name;
  const char* in;
  const char* out;
};

void expectScrubs(Json (*scrub)(const Json&), std::initializer_list<ScrubCase> cases) {
  for (const auto& c : cases) {
    const Json input = doc(c.in);
    const Json before = input;
    EXPECT_EQ(scrub(input), doc(c.out)) << c.name;
    EXPECT_EQ(input, before) << c.name << ": the input changed";
  }
}

TEST(DrawerScrub, DeskNotes) {
  expectScrubs(scrubPartnerDeskNotes, {
      {"null stays null", "null", "null"},
      {"no object, no object", "[1]", "null"},
      {"stamps over what came",
       R"({"view":"full","private_text_included":true,"partner_preview_available":true,"mood":"calm"})",
       R"({"view":"partner_default","private_text_included":false,"partner_preview_available":false,"mood":"calm"})"},
      {"a retained share keeps its id and status only",
       R"({"shares":{"counts":{"DRAFT":1},"retained":[{"id":"s1","status":"DRAFT","text":"t","title":"x","body":"b","defer_condition":"c","dropped_reason":"r"},"loose text"]}})",
       R"({"view":"partner_default","private_text_included":false,"partner_preview_available":false,
           "shares":{"counts":{"DRAFT":1},"retained":[{"id":"s1","status":"DRAFT","body_withheld":true,"text_withheld":true}]}})"},
      {"names compared exactly",
       R"({"shares":{"retained":[{"Text":"kept as it came"}]}})",
       R"({"view":"partner_default","private_text_included":false,"partner_preview_available":false,
           "shares":{"retained":[{"Text":"kept as it came","body_withheld":true,"text_withheld":true}]}})"},
      {"shares as a list and retained as text pass through",
       R"({"shares":[{"text":"x"}],"tomorrow":{"items":"none","count":0}})",
       R"({"view":"partner_default","private_text_included":false,"partner_preview_available":false,
           "shares":[{"text":"x"}],"tomorrow":{"items":"none","count":0}})"},
      {"bedside notes lose their titles",
       R"({"tomorrow":{"available":true,"count":1,"local_day":"2025-05-02","items":[{"id":"n1","title":"买鱼","text":"t","body":"b","private_text_included":true},3]}})",
       R"({"view":"partner_default","private_text_included":false,"partner_preview_available":false,
           "tomorrow":{"available":true,"count":1,"local_day":"2025-05-02","items":[{"id":"n1","title_withheld":true,"private_text_included":false}]}})"},
  });
}

TEST(DrawerScrub, Keepsakes) {
  expectScrubs(scrubPartnerKeepsakes, {
      {"null stays null", "null", "null"},
      {"a delivered pin keeps its text",
       R"({"fridge_pins":[{"id":"p","state":"LOCAL_DELIVERED","status":"available","text":"烟火","summary":"s","text_chars":2,"title":"t","defer_condition":"d","dropped_reason":"r","path":"/a","sha256":"0"}]})",
       R"({"view":"partner_default","fridge_pins":[{"id":"p","state":"LOCAL_DELIVERED","status":"available","text":"烟火","summary":"s","text_chars":2}]})"},
      {"a withheld or withdrawn pin loses its text",
       R"({"fridge_pins":[{"state":"LOCAL_DELIVERED","status":"available","text":"a","text_withheld":true},
                          {"state":"LOCAL_DELIVERED","status":"withdrawn","text":"b","summary":"s","text_chars":1},"pin",null]})",
       R"({"view":"partner_default","fridge_pins":[{"state":"LOCAL_DELIVERED","status":"available","text_withheld":true},
                                                   {"state":"LOCAL_DELIVERED","status":"withdrawn","text_withheld":true}]})"},
      {"the lock screen cut to four members",
       R"({"lockscreen":{"status":"available","has_lockscreen":true,"image_path":"/private.jpg","caption":"c"}})",
       R"({"view":"partner_default","lockscreen":{"status":"available","has_lockscreen":true,"reason_code":null,"updated_at":null}})"},
      {"the companion's drafts and counts go (exact names)",
       R"({"subject_slow_letter_drafts":[1],"subject_draft_count":1,"hidden_draft_count":1,"unshared_draft_count":1,
           "private_draft_count":1,"total_draft_count":2,"Subject_Draft_Count":3,"lockscreen":"none"})",
       R"({"view":"partner_default","total_draft_count":2,"Subject_Draft_Count":3,"lockscreen":"none"})"},
      {"own drafts as an object become an empty list",
       R"({"own_slow_letter_drafts":{"draft_id":"d"}})",
       R"({"view":"partner_default","own_slow_letter_drafts":[]})"},
      {"own drafts cut to the partner's",
       R"({"own_slow_letter_drafts":[{"draft_id":"d","author_side":" Partner ","body":"b","mood":"m"},{"draft_id":"e","author_side":"subject"}]})",
       R"({"view":"partner_default","own_slow_letter_drafts":[{"draft_id":"d","author_side":"partner","body":"b"}]})"},
  });
}

TEST(DrawerScrub, Letters) {
  expectScrubs(scrubPartnerLetters, {
      {"null stays null", "null", "null"},
      {"the seven draft members go, trimmed and lower-cased",
       R"({"subject_slow_letter_drafts":[],"subject_draft_count":1,"hidden_draft_count":1,"unshared_draft_count":1,
           "private_draft_count":1," Total_Draft_Count ":2,"SLOW_LETTER_DRAFT_COUNT":2,"letter_count":1,"view":"full"})",
       R"({"letter_count":1,"view":"partner_default","letter_type_is_not_a_store":true})"},
      {"a delivered letter keeps its text",
       R"({"letters":[{"id":"l","state":"LOCAL_DELIVERED","delivered":true,"status":"sent","text":"信","title":"t","defer_condition":"d",
                       "dropped_reason":"r","letter_type":"work","source_work_body_included":true}]})",
       R"({"view":"partner_default","letter_type_is_not_a_store":true,
           "letters":[{"id":"l","state":"LOCAL_DELIVERED","delivered":true,"status":"sent","text":"信","letter_type":null,"source_work_body_included":false}]})"},
      {"withheld, or delivered missing: text null",
       R"({"letters":[{"state":"LOCAL_DELIVERED","delivered":true,"status":"withheld","text":"a","summary":"s"},
                      {"state":"LOCAL_DELIVERED","text":"b","text_chars":1},"letter"]})",
       R"({"view":"partner_default","letter_type_is_not_a_store":true,
           "letters":[{"state":"LOCAL_DELIVERED","delivered":true,"status":"withheld","text":null,"text_withheld":true,"letter_type":null,"source_work_body_included":false},
                      {"state":"LOCAL_DELIVERED","text":null,"text_withheld":true,"letter_type":null,"source_work_body_included":false}]})"},
      {"own drafts replaced and counted",
       R"({"own_slow_letter_drafts":[{"draft_id":"a","author_side":"partner"},{"draft_id":"b","author_side":"her"}],"own_slow_letter_drafts_count":2})",
       R"({"view":"partner_default","letter_type_is_not_a_store":true,"own_slow_letter_drafts":[{"draft_id":"a","author_side":"partner"}],
           "own_slow_letter_drafts_count":1})"},
      {"own drafts null: an empty list, no count added",
       R"({"own_slow_letter_drafts":null})",
       R"({"view":"partner_default","letter_type_is_not_a_store":true,"own_slow_letter_drafts":[]})"},
  });
}

TEST(DrawerScrub, OwnDraftsKeepTheRecordOnly) {
  const Json drafts = doc(R"([
    {"draft_id":"d1","title":"t","body":"b","text":"x","postmark_place":"p","status":"cooling","drafted_at":1,"updated_at":2,
     "cools_until":3,"cooling_hours":72,"remaining_cooling_seconds":1,"ready_to_post":false,"revision_count":0,
     "author_side":"PARTNER","operation_key":"k","subject_note":"n"},
    {"draft_id":"d2"},
    {"draft_id":"d3","author_side":"partner-ish"},
    "d4"])");
  EXPECT_EQ(scrubPartnerOwnSlowLetterDrafts(drafts), doc(R"([
    {"draft_id":"d1","title":"t","body":"b","text":"x","postmark_place":"p","status":"cooling","drafted_at":1,"updated_at":2,
     "cools_until":3,"cooling_hours":72,"remaining_cooling_seconds":1,"ready_to_post":false,"revision_count":0,
     "author_side":"partner"}])"));
  for (const char* notAList : {"null", "{}", "\"d\"", "3"}) {
    EXPECT_EQ(scrubPartnerOwnSlowLetterDrafts(doc(notAList)), Json::array()) << notAList;
  }
}

TEST(DrawerScrub, WorkbenchKeepsTenKeys) {
  expectScrubs(projectPartnerWorkbench, {
      {"null stays null", "null", "null"},
      {"no object, no object", R"(["counts"])", "null"},
      {"private notes and titles left out, stamps over what came",
       R"({"schema":"wb.v1","state":"paused","has_materials":true,"counts":{"images":2,"materials":0,"works":1},
           "status":"available","updated_at":"2025-05-01T10:00:00Z","notes":"结尾还没想好","titles":["灯塔"],
           "materials":[{"title":"剪报","path":"/p"}],"read_only":false,"view":"subject_full","local_only":false})",
       R"({"schema":"wb.v1","read_only":true,"view":"partner_default","state":"paused","has_materials":true,
           "counts":{"images":2,"materials":0,"works":1},"status":"available","updated_at":"2025-05-01T10:00:00Z",
           "no_obligation":true,"local_only":true})"},
      {"missing keys as null, any type copied",
       R"({"counts":"three","has_materials":"yes"})",
       R"({"schema":null,"read_only":true,"view":"partner_default","state":null,"has_materials":"yes","counts":"three",
           "status":null,"updated_at":null,"no_obligation":true,"local_only":true})"},
  });
}

TEST(DrawerScrub, TrioExchange) {
  expectScrubs(scrubPartnerTrioExchange, {
      {"null stays null", "null", "null"},
      {"no object, no object", "[]", "null"},
      {"stamps, other members pass", R"({"no_obligation":false,"week":"w18"})",
       R"({"no_obligation":true,"partner_contributed":true,"week":"w18"})"},
      {"a delivered pick keeps its text and loses its title and sources",
       R"({"her":{"picks":[{"state":"LOCAL_DELIVERED","status":"available","text":"青苔","title":"石阶","summary":"s",
           "source_ref":"r","source_artifact_id":"a","defer_condition":"d","dropped_reason":"x","delivered_at":"t"}],"count":1}})",
       R"({"no_obligation":true,"partner_contributed":true,"her":{"count":1,"picks":[{"state":"LOCAL_DELIVERED",
           "status":"available","text":"青苔","summary":"s","delivered_at":"t","source_text_included":false}]}})"},
      {"any other state withholds the text",
       R"({"her":{"picks":[{"state":"QUEUED","status":"available","text":"t","summary":"s","text_chars":1}]}})",
       R"({"no_obligation":true,"partner_contributed":true,"her":{"picks":[{"state":"QUEUED","status":"available",
           "source_text_included":false,"text_withheld":true}]}})"},
      {"withdrawn, or withheld by the day service",
       R"({"her":{"picks":[{"state":"LOCAL_DELIVERED","status":"withdrawn","text":"t"},
           {"state":"LOCAL_DELIVERED","status":"available","text":"t","text_withheld":true}]}})",
       R"({"no_obligation":true,"partner_contributed":true,"her":{"picks":[
           {"state":"LOCAL_DELIVERED","status":"withdrawn","source_text_included":false,"text_withheld":true},
           {"state":"LOCAL_DELIVERED","status":"available","source_text_included":false,"text_withheld":true}]}})"},
      {"non-object picks dropped", R"({"her":{"picks":["t",null,{"text":"x"}]}})",
       R"({"no_obligation":true,"partner_contributed":true,"her":{"picks":[{"source_text_included":false,"text_withheld":true}]}})"},
      {"the partner's side and a her that is no object pass as they came",
       R"({"her":"hidden","partner":{"picks":[{"title":"海风","text":"t","state":"QUEUED"}]}})",
       R"({"no_obligation":true,"partner_contributed":true,"her":"hidden",
           "partner":{"picks":[{"title":"海风","text":"t","state":"QUEUED"}]}})"},
      {"picks that are no list pass", R"({"her":{"picks":{"text":"t"}}})",
       R"({"no_obligation":true,"partner_contributed":true,"her":{"picks":{"text":"t"}}})"},
  });
}

TEST(DrawerScrub, TentativePlans) {
  expectScrubs(scrubPartnerTentativePlans, {
      {"null stays null", "null", "null"},
      {"no object, no object", "\"plans\"", "null"},
      {"stamps over what came, the plans pass",
       R"({"view":"subject_full","auto_hijack_activity":true,"no_obligation":false,
           "tentative_plans":[{"plan_id":"p","title":"看海","status":"TENTATIVE"}]})",
       R"({"view":"partner_default","auto_hijack_activity":false,"no_obligation":true,
           "tentative_plans":[{"plan_id":"p","title":"看海","status":"TENTATIVE"}]})"},
      {"the formal plan keeps its count and status only",
       R"({"arrangements":{"status":"available","plan_count":3,"plan_titles":["a"],"plans_detail":[{}],
           "source_refs":["r"],"resume_point":"p","memo":"m","work_refs":["w"],"Plan_Titles":"other case"}})",
       R"({"view":"partner_default","auto_hijack_activity":false,"no_obligation":true,
           "arrangements":{"status":"available","plan_count":3,"Plan_Titles":"other case"}})"},
      {"arrangements that are no object pass", R"({"arrangements":["plan_titles"]})",
       R"({"view":"partner_default","auto_hijack_activity":false,"no_obligation":true,"arrangements":["plan_titles"]})"},
  });
}

}  // namespace
}  // namespace velkin
