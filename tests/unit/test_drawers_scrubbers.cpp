// The everyday drawers' scrubbers (desk, home keepsakes, workbench, trio and plans, wardrobe and
// pocket, outing places), the revisitable works and the delivered-text rule they apply: tables of
// (document -> the partner's copy), each checked for leaving its input as it was.
#include "features/drawers/home_drawer_scrub.h"
#include "features/drawers/outing_places_scrub.h"
#include "features/drawers/view/delivered_text.h"
#include "features/drawers/view/drawer_scrub.h"
#include "features/drawers/wardrobe_pocket_scrub.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Each call parses anew, so no two rows share a document that a scrubber could change for the
// other.
Json doc(const char* text) { return Json::parse(text); }

TEST(DeliveredText, EachGateAddsItsOwnCondition) {
  // All three gates need an object whose state is exactly LOCAL_DELIVERED and whose text_withheld
  // is not the boolean true. StatusAvailable then looks at the status alone, so it accepts an
  // entry without "delivered". The other two need delivered to be the boolean true, and
  // LetterDelivered also refuses the status "withheld". That is why a withdrawn pin is closed
  // while a withdrawn letter stays readable.
  const struct {
    const char* name;
    const char* entry;
    // The columns follow the order of the three expectations below. Keep them in step, since three
    // booleans in the wrong order still compile.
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
    // The same entry is put to each gate in turn, so a difference between columns can come from
    // nothing but the gate.
    EXPECT_EQ(isTextDeliveredToPartner(entry, DeliveryGate::StatusAvailable), c.available) << c.name;
    EXPECT_EQ(isTextDeliveredToPartner(entry, DeliveryGate::LetterDelivered), c.letter) << c.name;
    EXPECT_EQ(isTextDeliveredToPartner(entry, DeliveryGate::Delivered), c.delivered) << c.name;
  }
}

// The documents are held as pointers to JSON text, not as copies. Text that is built at run time
// must therefore live in a named string until expectScrubs has returned.
struct ScrubCase {
  const char* name;
  const char* in;
  const char* out;
};

// Takes a plain function pointer, so a scrubber fits when it has this exact signature. Each row is
// checked twice: for the partner's copy, and for an input that was left alone, because the caller
// may still need the full document.
void expectScrubs(Json (*scrub)(const Json&), std::initializer_list<ScrubCase> cases) {
  for (const auto& c : cases) {
    const Json input = doc(c.in);
    // The copy has to be made before the scrubber runs, otherwise a changed input would be
    // compared with itself.
    const Json before = input;
    EXPECT_EQ(scrub(input), doc(c.out)) << c.name;
    EXPECT_EQ(input, before) << c.name << ": the input changed";
  }
}

TEST(DrawerScrub, DeskNotes) {
  // A retained share loses its texts and reasons but keeps id and status, and two flags say that
  // something was withheld. Removal goes by exact name, so "Text" with a capital stays. Elements
  // that are no objects are dropped from a list, yet a member of another kind in place of the list
  // passes as it came. Bedside notes lose their titles too, and the privacy flag inside the note
  // is turned to false.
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
  // A delivered pin keeps text, summary and text_chars but still loses its title, reasons, path
  // and hash. A pin that fails the gate loses those three as well and gains text_withheld; the
  // members are removed, not set to null. The lock screen is cut to four members, with missing
  // ones as null, so the image path and caption go. Draft counts are matched by exact name here,
  // which lets "Subject_Draft_Count" and total_draft_count through.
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
  // Names of draft members are trimmed and lower-cased before the comparison, so "
  // Total_Draft_Count " goes, unlike in the keepsakes. A letter that may not be read keeps its
  // text member as null where a pin would lose it. letter_type is set to null even on a delivered
  // letter. The draft count is corrected from 2 to 1 when one foreign draft falls out, but it is
  // not added to a document that had none.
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
  // The first draft has all the members that may pass plus two that may not, operation_key and
  // subject_note. The others test the author: missing, merely beginning with "partner", and no
  // object at all. A draft has to name the partner as its author to be kept, and the name is
  // written back in lower case.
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
  // Anything that is no list gives an empty list here, not null as the document scrubbers do, so
  // the result can be placed in a document directly.
  for (const char* notAList : {"null", "{}", "\"d\"", "3"}) {
    EXPECT_EQ(scrubPartnerOwnSlowLetterDrafts(doc(notAList)), Json::array()) << notAList;
  }
}

TEST(DrawerScrub, WorkbenchKeepsTenKeys) {
  // The result is built from a fixed set of keys and not by removing members, so a new private
  // member stays out without a change to the scrubber. Of the values copied, none is checked for
  // its type: "yes" and "three" arrive as they came, and a missing one is null. The stamps win
  // over read_only false and the fuller view in the input.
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
  // Only the picks under "her" are cut; the partner's own side passes with its titles and its
  // queued state. A pick loses its title and sources even when delivered, and source_text_included
  // is set to false. Its text survives only when the state is LOCAL_DELIVERED, the status is
  // available and nothing marks it withheld. A pick with none of these members is kept as
  // withheld, not dropped, so the number of objects in the list stays the same.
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
  // The tentative plans pass whole, titles included, while the formal plan under arrangements is
  // reduced by removing named members. The names are exact, so "Plan_Titles" stays. Arrangements
  // that are a list pass untouched, even with a listed name as an element, because names are
  // looked for among the members of an object.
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

TEST(WardrobeScrub, Wardrobe) {
  // A fragment without its braces, so that it can be wrapped into a whole document or joined with
  // other members.
  const char* stamps = R"("view":"partner_default","pairing_note":null,"pairing_note_included":false,"private_text_included":false,
                          "selection_only":true,"not_ownership_claim":true)";
  // Kept in a named variable because the table below stores only.c_str(), which points into this
  // string.
  const std::string only = std::string("{") + stamps + "}";
  // The pairing note is not removed but set to null, with a flag beside it, so the member is there
  // in each copy whether or not a note existed. An empty document and one with a private note thus
  // look alike.
  expectScrubs(scrubPartnerWardrobe, {
      {"null stays null", "null", "null"},
      {"no object, no object", "[1]", "null"},
      {"stamps over what came, the pairing note kept as null",
       R"({"view":"full","pairing_note":"只给自己看的","selection_only":false})", only.c_str()},
  });
  // Instance ids occur at two depths: inside the item of an outfit or accessory, and directly in
  // the related items. Next to them stand values of other kinds, which the walk has to step over.
  const Json out = scrubPartnerWardrobe(doc(R"({
      "outfit":{"homewear":{"style":"亚麻","item":{"item_instance_id":"i1","name":"n"}},"outdoor":"none","bare":{"item":"text"}},
      "accessories":{"hairband":{"style":"细","item":{"item_instance_id":"i2"}},"hairclip":{}},
      "related_owned_items":[{"item_instance_id":"i3","name":"围巾"},"x",{"name":"伞"}],
      "season_textiles":{"blanket":{"season":"winter"}}})"));
  // The id is removed from the item while its name stays. "outdoor" is text and the item of "bare"
  // is text, so neither has anything to cut and both pass.
  EXPECT_EQ(out["outfit"], doc(R"({"homewear":{"style":"亚麻","item":{"name":"n"}},"outdoor":"none","bare":{"item":"text"}})"));
  // An item that held just its id becomes an empty object and is not removed.
  EXPECT_EQ(out["accessories"], doc(R"({"hairband":{"style":"细","item":{}},"hairclip":{}})"));
  // Here the text "x" is dropped, since this is a list of items, whereas texts among the outfit's
  // members were kept.
  EXPECT_EQ(out["related_owned_items"], doc(R"([{"name":"围巾"},{"name":"伞"}])"));
  EXPECT_EQ(out["season_textiles"]["blanket"]["season"], "winter");
  // An outfit that is a list must not stop the scrubber from reaching the related items.
  EXPECT_EQ(scrubPartnerWardrobe(doc(R"({"outfit":[1],"related_owned_items":{"a":1}})"))["related_owned_items"], doc(R"({"a":1})"))
      << "members of another kind pass as they came";
}

TEST(WardrobeScrub, PocketLists) {
  // The three lists and their counts appear together in each copy, so this fragment is the outcome
  // whenever no entry may be shown.
  const char* empty = R"("lists":{"playlist":[],"favorites":[],"want_to_try":[]},"counts":{"playlist":0,"favorites":0,"want_to_try":0})";
  const char* stamps = R"("view":"partner_default","private_text_included":false,"counts_are_visible_only":true,"no_obligation":true,
                          "no_future_items_created":true)";
  // Both expected documents are stored in named strings, because the rows below keep pointers into
  // them during the call.
  const std::string noLists = std::string("{") + stamps + "," + empty + "}";
  const std::string withSuggestions = std::string(R"({"partner_suggestions":[{"title":"t"}],)") + stamps + "," + empty + "}";
  // The first row puts a shared entry directly in "lists" as a list. It is not guessed into one of
  // the three lists but ignored, although it is marked as shared.
  expectScrubs(scrubPartnerPocketLists, {
      {"null stays null", "null", "null"},
      {"lists that are no object: three empty lists", R"({"lists":[{"title":"a","shared":true}]})", noLists.c_str()},
      {"other members pass", R"({"partner_suggestions":[{"title":"t"}],"lists":{}})", withSuggestions.c_str()},
  });
  // The playlist has seven elements and two survive. An entry needs shared as the boolean true and
  // a title that is text and not empty: "b" has shared as text, "c" is not shared, the next two
  // have an empty title and a number, and "d" is no object. For "e" the status 3 becomes an empty
  // text, since a bad status does not hide an entry.
  const Json out = scrubPartnerPocketLists(doc(R"({"lists":{
      "playlist":[{"title":"a","status":"active","shared":true,"note":"private"},{"title":"b","shared":"true"},{"title":"c","shared":false},
                  {"title":"","shared":true},{"title":7,"shared":true},"d",{"title":"e","status":3,"shared":true}],
      "favorites":"none","secret_list":[{"title":"x","shared":true}]}})"));
  // The note is cut from the kept entry, and secret_list vanishes although its entry is shared,
  // because only the three known lists are rebuilt.
  EXPECT_EQ(out["lists"], doc(R"({"playlist":[{"title":"a","status":"active","shared":true},{"title":"e","status":"","shared":true}],
                                   "favorites":[],"want_to_try":[]})"));
  // The counts cover visible entries, so five hidden or malformed ones leave no trace in the 2.
  EXPECT_EQ(out["counts"], doc(R"({"playlist":2,"favorites":0,"want_to_try":0})"));
}

TEST(WardrobeScrub, WorkRevisit) {
  // An excerpt passes when the status is available and its basis is delivered_share_text; being
  // available is not enough if the text came from the source body. Otherwise the excerpt and hash
  // become null and the length 0, while version_id and the basis stay. The sides left and right
  // are rebuilt, so "middle" and a side that is text are left out. When versions is no object it
  // passes as it came, and the view is still stamped.
  expectScrubs(scrubPartnerWorkRevisit, {
      {"null stays null", "null", "null"},
      {"versions that are no object stop there", R"({"versions":[1],"comparison":{"changed":true}})",
       R"({"versions":[1],"comparison":{"changed":true},"view":"partner_default"})"},
      {"a delivered side keeps its excerpt",
       R"({"versions":{"left":{"status":"available","excerpt_basis":"delivered_share_text","excerpt":"e","excerpt_chars":1,"content_sha256":"h"},"middle":{}}})",
       R"({"view":"partner_default","versions":{"left":{"status":"available","excerpt_basis":"delivered_share_text","excerpt":"e",
           "excerpt_chars":1,"content_sha256":"h","source_work_body_included":false}}})"},
      {"available but from the source body: withheld",
       R"({"versions":{"right":{"status":"available","excerpt_basis":"source_work_body","excerpt":"e","excerpt_chars":1,"content_sha256":"h","version_id":"v"}}})",
       R"({"view":"partner_default","versions":{"right":{"status":"withheld","excerpt_basis":"source_work_body","excerpt":null,
           "excerpt_chars":0,"content_sha256":null,"version_id":"v","source_work_body_included":false}}})"},
      {"a side that is no object is left out", R"({"versions":{"left":"v1","right":{"status":"withheld","reason_code":"ARCHIVED_SOURCE"}}})",
       R"({"view":"partner_default","versions":{"right":{"status":"withheld","reason_code":"ARCHIVED_SOURCE","excerpt":null,
           "excerpt_chars":0,"content_sha256":null,"source_work_body_included":false}}})"},
  });
}

// A delivered share of a version.
std::string share(const char* artifact, const char* version, const char* at, const char* title = "", const char* extra = "") {
  // Joins raw text without escaping, so the arguments must not contain quotes or backslashes. The
  // share id follows from the version: "v1" gives "s-v1". The extra part goes in just before the
  // closing brace and has to begin with its own comma, as in ,"text_withheld":true.
  return std::string(R"({"share_id":"s-)") + version + R"(","state":"LOCAL_DELIVERED","delivered":true,"title":")" + title +
         R"(","updated_at":")" + at + R"(","source":{"artifact_id":")" + artifact + R"(","version_id":")" + version + "\"}" +
         extra + "}";
}

std::string sharesDocument(std::initializer_list<std::string> shares) {
  std::string list;
  // The comma is put before each share except the first, so an empty list would still give valid
  // JSON.
  for (const std::string& s : shares) list += (list.empty() ? "" : ",") + s;
  // Adds the envelope that the collector requires: ok as the boolean true and a list at
  // data.shares.
  return R"({"ok":true,"data":{"shares":[)" + list + "]}}";
}

TEST(WardrobeScrub, RevisitableWorks) {
  // Shares are grouped by work, and a work is listed once it has two different versions. Versions
  // are ordered by their time as text, with ties in input order, and the first and last become
  // left and right. So v3, v1, v2 give v1 and v3. An empty time sorts first: a2, whose time is the
  // number 9 and is read as empty, comes before a1 with "1" and becomes the left side.
  const struct {
    const char* name;
    // This column owns its text because most rows build it with the helpers above, and a pointer
    // into such a temporary would dangle once the table is made.
    std::string in;
    const char* out;
  } cases[] = {
      {"not ok", R"({"ok":"true","data":{"shares":[]}})", "[]"},
      {"shares no list", R"({"ok":true,"data":{"shares":{}}})", "[]"},
      {"no object", "[1]", "[]"},
      {"one version twice is one version",
       sharesDocument({share("w", "v1", "2025-04-02"), share("w", "v1", "2025-04-03", "again")}), "[]"},
      {"three versions out of order, the label from the first titled one",
       sharesDocument({share("w", "v3", "2025-04-30", "", R"(,"text":"t")"), share("w", "v1", "2025-04-20", "第一稿"),
                       share("w", "v2", "2025-04-25", "第二稿")}),
       R"([{"artifact_id":"w","label":"第一稿","left_version_id":"v1","right_version_id":"v3","version_count":3,"versions":[
           {"version_id":"v1","share_id":"s-v1","delivered_at":"2025-04-20"},{"version_id":"v2","share_id":"s-v2","delivered_at":"2025-04-25"},
           {"version_id":"v3","share_id":"s-v3","delivered_at":"2025-04-30"}]}])"},
      {"no title: the label names the work; equal and empty stamps keep their order",
       sharesDocument({share("w", "b", ""), share("w", "a", ""), share("w", "c", "2025-01-01")}),
       R"([{"artifact_id":"w","label":"已送达作品 · w","left_version_id":"b","right_version_id":"c","version_count":3,"versions":[
           {"version_id":"b","share_id":"s-b","delivered_at":""},{"version_id":"a","share_id":"s-a","delivered_at":""},
           {"version_id":"c","share_id":"s-c","delivered_at":"2025-01-01"}]}])"},
      {"withheld, not delivered or not yet in the inbox never count",
       sharesDocument({share("w", "v1", "1"), share("w", "v2", "2", "", R"(,"text_withheld":true)"),
                       R"({"state":"LOCAL_DELIVERED","title":"t","source":{"artifact_id":"w","version_id":"v3"}})",
                       R"({"state":"QUEUED","delivered":true,"source":{"artifact_id":"w","version_id":"v4"}})"}),
       "[]"},
      {"a source without both ids never counts",
       sharesDocument({share("w", "v1", "1"), R"({"state":"LOCAL_DELIVERED","delivered":true,"source":{"artifact_id":"w","version_id":""}})",
                       R"({"state":"LOCAL_DELIVERED","delivered":true,"source":{"artifact_id":"w","version_id":7}})",
                       R"({"state":"LOCAL_DELIVERED","delivered":true,"source":"w/v2"})", "3"}),
       "[]"},
      {"works in the order they first appear, share ids and stamps that are no text empty",
       sharesDocument({share("b", "b1", "2"), share("a", "a1", "1"),
                       R"({"share_id":5,"state":"LOCAL_DELIVERED","delivered":true,"updated_at":9,"source":{"artifact_id":"a","version_id":"a2"}})",
                       share("b", "b2", "3")}),
       R"([{"artifact_id":"b","label":"已送达作品 · b","left_version_id":"b1","right_version_id":"b2","version_count":2,"versions":[
             {"version_id":"b1","share_id":"s-b1","delivered_at":"2"},{"version_id":"b2","share_id":"s-b2","delivered_at":"3"}]},
           {"artifact_id":"a","label":"已送达作品 · a","left_version_id":"a2","right_version_id":"a1","version_count":2,"versions":[
             {"version_id":"a2","share_id":"","delivered_at":""},{"version_id":"a1","share_id":"s-a1","delivered_at":"1"}]}])"},
  };
  for (const auto& c : cases) {
    // Parsed directly from the string, and copied before the call for the same check of an
    // untouched input that expectScrubs makes; the differing type of the table keeps that helper
    // from being used.
    const Json input = Json::parse(c.in);
    const Json before = input;
    // Unusable input gives an empty list here and not null, so this function has its own rows for
    // a document that is no object.
    EXPECT_EQ(collectRevisitableDeliveredWorks(input), doc(c.out)) << c.name;
    EXPECT_EQ(input, before) << c.name;
  }
}

TEST(OutingScrub, BenchBookstore) {
  // A visit is shown when shared is the boolean true; a missing value hides it, as does the text
  // "true". Kept visits are rebuilt, which drops the mood and fills missing members with null.
  // Visits that are no list become an empty list, but a bench that is itself a list passes without
  // stamps. In the bookstore window reading_completed is forced to false even when the input said
  // true, and bookmarks lose their private reason.
  expectScrubs(scrubPartnerBenchBookstore, {
      {"null stays null", "null", "null"},
      {"stamps, and members of another kind pass", R"({"view":"full","bench":[1],"bookstore_window":"closed"})",
       R"({"view":"partner_default","private_text_included":false,"bench":[1],"bookstore_window":"closed"})"},
      {"shared visits rebuilt, the rest dropped",
       R"({"bench":{"visits":[{"visit_id":"v1","note":"n","shared":true,"mood":"m"},{"visit_id":"v2","shared":"true"},{"visit_id":"v3"},"v4"],
                    "candidate_places":[{"name":"码头"}]}})",
       R"({"view":"partner_default","private_text_included":false,"bench":{"no_streak_score":true,"no_obligation":true,
           "candidate_places":[{"name":"码头"}],
           "visits":[{"visit_id":"v1","place_id":null,"place_name":null,"note":"n","visited_at":null,"shared":true}]}})"},
      {"visits that are no list become empty; bookmarks cut",
       R"({"bench":{"visits":{}},"bookstore_window":{"featured_slots":[1],"reading_completed":true,
           "her_bookmarks":[{"book_code":"b","title":"t","shared":true,"private_reason":"r"},{"book_code":"c","shared":false}]}})",
       R"({"view":"partner_default","private_text_included":false,"bench":{"no_streak_score":true,"no_obligation":true,"visits":[]},
           "bookstore_window":{"featured_slots":[1],"reading_completed":false,"model_calls":false,
           "her_bookmarks":[{"book_code":"b","title":"t","shared":true,"updated_at":null}]}})"},
  });
}

TEST(OutingScrub, RoutesMarket) {
  // The routes member is written even when the input has none or has text there, whereas the
  // festival market appears only if it came. Routes and wishes follow the same rule as visits:
  // shared must be true, and the shown entry is rebuilt, so album_id and "why" do not pass. The
  // market's stamps override the input, turning real_money_involved from true to false, while the
  // stalls pass as they are.
  expectScrubs(scrubPartnerRoutesMarket, {
      {"null stays null", "null", "null"},
      {"a document without routes gets an empty list", R"({})",
       R"({"view":"partner_default","private_text_included":false,"routes":[]})"},
      {"a route with shared missing is not shown",
       R"({"routes":[{"route_id":"r1","title":"t","stops":["a"],"shared":true,"album_id":"x"},{"route_id":"r2","title":"u"}]})",
       R"({"view":"partner_default","private_text_included":false,"routes":[{"route_id":"r1","title":"t","stops":["a"],
           "photo_status":null,"caption":null,"shared":true,"updated_at":null}]})"},
      {"the market's stamps and its public wishes",
       R"({"routes":"none","festival_market":{"stalls":[1],"real_money_involved":true,
           "her_wishes":[{"wish_id":"w","stall_code":"s","budget_cap_jpy":500,"shared":true,"why":"secret"},{"wish_id":"x","shared":false}]}})",
       R"({"view":"partner_default","private_text_included":false,"routes":[],"festival_market":{"stalls":[1],
           "virtual_currency_only":true,"does_not_debit_wallet":true,"real_money_involved":false,"changes_relationship":false,
           "her_wishes":[{"wish_id":"w","stall_code":"s","stall_title":null,"budget_cap_jpy":500,"shared":true,"updated_at":null}]}})"},
  });
}

TEST(OutingScrub, GalleryBlueprint) {
  // In contrast to visits and routes, an exhibit that may not be read is not dropped but shown as
  // withheld, with its excerpt and wall caption null and its curated_at kept. Of the four
  // elements, e1 and e3 are available, e2 lacks its basis and is withheld, and the text "e4" is
  // skipped and counted nowhere: 2 and 1. An existing reason code is kept, and a missing one
  // becomes VERSION_NOT_DELIVERED. The blueprint cards pass unchanged and only gain stamps around
  // them.
  expectScrubs(scrubPartnerGalleryBlueprint, {
      {"null stays null", "null", "null"},
      {"exhibits that are no list: none, counts 0", R"({"gallery":{"exhibits":"x"}})",
       R"({"view":"partner_default","private_text_included":false,"gallery":{"exhibits":[],"available_count":0,"withheld_count":0,
           "excerpt_basis":"delivered_share_text","new_share_created":false,"permission_granted":false}})"},
      {"three exhibits, one lacking its basis: two available, one withheld",
       R"({"gallery":{"exhibits":[
           {"exhibit_id":"e1","status":"available","excerpt_basis":"delivered_share_text","excerpt":"x","title":"t","private":"p"},
           {"exhibit_id":"e2","status":"available","excerpt":"hidden","wall_caption":"c","curated_at":"c2"},
           "e4",
           {"exhibit_id":"e3","status":"available","excerpt_basis":"delivered_share_text","excerpt":"y"}]},
           "place_blueprints":{"cards":[{"author_side":"her","title":"茶屋","status":"ACTIVE"}]}})",
       R"({"view":"partner_default","private_text_included":false,
           "gallery":{"available_count":2,"withheld_count":1,"excerpt_basis":"delivered_share_text","new_share_created":false,
             "permission_granted":false,"exhibits":[
             {"exhibit_id":"e1","artifact_id":null,"version_id":null,"version_number":null,"title":"t","status":"available",
              "excerpt_basis":"delivered_share_text","excerpt":"x","wall_caption":null,"delivered_share_id":null,"delivered_at":null,
              "curated_at":null},
             {"exhibit_id":"e2","status":"withheld","reason_code":"VERSION_NOT_DELIVERED","excerpt_basis":"delivered_share_text",
              "excerpt":null,"wall_caption":null,"curated_at":"c2"},
             {"exhibit_id":"e3","artifact_id":null,"version_id":null,"version_number":null,"title":null,"status":"available",
              "excerpt_basis":"delivered_share_text","excerpt":"y","wall_caption":null,"delivered_share_id":null,"delivered_at":null,
              "curated_at":null}]},
           "place_blueprints":{"cards":[{"author_side":"her","title":"茶屋","status":"ACTIVE"}],"blueprint_only":true,
             "does_not_mutate_world_topology":true,"no_obligation":true}})"},
      {"a withheld exhibit keeps its own code",
       R"({"gallery":{"exhibits":[{"exhibit_id":"e","status":"archived","reason_code":"ARCHIVED_SOURCE","excerpt":"x"}]}})",
       R"({"view":"partner_default","private_text_included":false,"gallery":{"available_count":0,"withheld_count":1,
           "excerpt_basis":"delivered_share_text","new_share_created":false,"permission_granted":false,"exhibits":[
           {"exhibit_id":"e","status":"withheld","reason_code":"ARCHIVED_SOURCE","excerpt_basis":"delivered_share_text",
            "excerpt":null,"wall_caption":null,"curated_at":null}]}})"},
  });
}

}  // namespace
}  // namespace velkin
