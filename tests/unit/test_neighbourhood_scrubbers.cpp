// The partner views of the companion's everyday town documents (ecology, embodied social life,
// clock): the walk, the three document scrubbers and the two list filters, as tables of upstream
// data and the view made of it. Every case also checks that the input is left as it came.
#include "features/neighbourhood/view/everyday_town_scrub.h"

#include "unit/scrub_views.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Holds what the three document scrubbers have in common: the table of views, and the answer to
// input that is no object. A new document scrubber should be tested through this rather than
// through checkViews alone.
void checkDocumentScrubber(Json (*scrub)(const Json&), const std::vector<ViewCase>& cases) {
  checkViews(scrub, cases);
  // The list holds an object on purpose: a document wrapped in a list must not be taken for the
  // document itself.
  for (const Json& notAnObject : {Json(nullptr), Json::array({Json::object()}), Json("text"), Json(3)}) {
    // The answer is a plain null and not a stamped empty view, so a caller can tell a malformed
    // document from one that is empty or hidden.
    EXPECT_EQ(scrub(notAnObject), nullptr) << notAnObject.dump();
  }
}

// The view of a document: its members and the view stamp.
Json viewOf(Json members) {
  // Assigning replaces a view member already present, which matches the row where the upstream
  // document carries a stamp of its own.
  members["view"] = "partner_default";
  return members;
}

// An empty document and one that hides itself whole both give this view, so the result does not
// reveal which of the two came in.
const Json kHiddenWhole = viewOf(Json::object());

// The walk decides for each value whether it is hidden, then which of its members remain. The
// flags count only with the right type: a boolean true for private_only, a boolean false for
// shared_with_partner, and text for visibility. The text "true" or "no" hides nothing.
TEST(NeighbourhoodScrubbers, TheWalk) {
  // The walk returns no value for something hidden, which must stay distinct from a JSON null. The
  // marker text makes that absence visible in a table of Json values.
  const auto walk = [](const Json& value) { return scrubV03ValueDeep(value).value_or(Json("HIDDEN")); };
  const Json hidden = "HIDDEN";
  // Hiding works at the level where the flag stands: a flagged entry leaves its list and a flagged
  // member leaves its object, while the parent stays. Private names are compared trimmed and in
  // any case but only whole, so raw_payload goes and raw_payloads stays. Without an extra set of
  // names, letter_drafts is an ordinary member.
  checkViews(walk, {
      {"private_only true hides the object", {{"private_only", true}, {"a", 1}}, hidden},
      {"subject_only with blanks, in any case", {{"visibility", " Subject_Only "}, {"a", 1}}, hidden},
      {"shared_with_partner false", {{"shared_with_partner", false}}, hidden},
      {"flags of another type hide nothing",
       {{"private_only", "true"}, {"visibility", 1}, {"shared_with_partner", "no"}},
       {{"private_only", "true"}, {"visibility", 1}, {"shared_with_partner", "no"}}},
      {"another visibility", {{"visibility", "partner"}}, {{"visibility", "partner"}}},
      {"a hidden entry leaves its list, a hidden member its object; nulls stay",
       {{"list", {1, nullptr, {{"shared_with_partner", false}}, {{"shared_with_partner", "no"}}}},
        {"member", {{"private_only", true}}},
        {"empty", nullptr}},
       {{"list", {1, nullptr, {{"shared_with_partner", "no"}}}}, {"empty", nullptr}}},
      {"the 22 names, trimmed and in any case, at any depth; only whole names",
       {{"Private_Note", 1},
        {"a", {{"b", {{{" raw_payload ", 1}, {"OPERATION_KEY", 2}, {"diary_excerpt", 3}, {"private_space", 4},
                       {"raw_payloads", 5}}}}}},
        {"raw_diary", {{"x", 1}}}},
       {{"a", {{"b", {{{"private_space", 4}, {"raw_payloads", 5}}}}}}}},
      {"a document's own names only with its set", {{"letter_drafts", 1}, {"evaporable_pool_raw", 2}},
       {{"letter_drafts", 1}, {"evaporable_pool_raw", 2}}},
      {"scalars as they are", "text", "text"},
      {"a list of scalars", Json::array({1, "a", true}), Json::array({1, "a", true})},
  });
  // The second argument adds a document's own names to the common ones, and they too match in any
  // case.
  EXPECT_EQ(scrubV03ValueDeep({{"Letter_Drafts", 1}, {"b", 2}}, v03EcologyPrivateKeys), Json({{"b", 2}}));
  // A null that came in is a shown value, so the result holds a null rather than being empty.
  EXPECT_EQ(scrubV03ValueDeep(nullptr), Json(nullptr));
}

TEST(NeighbourhoodScrubbers, Ecology) {
  // One letter for each way of being kept or dropped. A letter goes when delivered is the boolean
  // false, or when status or state says draft or unsent, trimmed and in any case. The text "false"
  // is no flag, so that letter stays, as does an entry that is no object.
  const Json letters = {{{"title", "kept"}, {"delivered", true}, {"status", "delivered"}, {"private_draft", "p"},
                         {"draft_revisions", {1}}},
                        {{"title", "undelivered"}, {"delivered", false}},
                        {{"title", "draft"}, {"status", "Draft"}},
                        {{"title", "unsent"}, {"state", " unsent "}},
                        {{"title", "no flag"}, {"delivered", "false"}},
                        "a text"};
  // The delivered letter also loses its private draft and its revisions, so a kept entry is still
  // scrubbed inside.
  const Json shownLetters = {{{"title", "kept"}, {"delivered", true}, {"status", "delivered"}},
                             {{"title", "no flag"}, {"delivered", "false"}},
                             "a text"};
  // The view stamp and the two promises are set by the scrubber, not copied: mood_delta_forbidden
  // and anti_harassment_enforced come out true even when false came in. They are written only into
  // objects that exist, so an economy of "n/a" stays text and a bridge without a gate gets none.
  // Gifts are stricter than letters: an entry that is no object is dropped, so of two gifts and a
  // text only the two gifts remain, without their private members. When its only gift is hidden,
  // the list stays as an empty list.
  checkDocumentScrubber(scrubPartnerV03Ecology, {
      {"an empty document", Json::object(), kHiddenWhole},
      {"a document that hides itself whole", {{"private_only", true}, {"economy", {{"a", 1}}}}, kHiddenWhole},
      {"one hidden by its visibility", {{"visibility", " Subject_Only "}, {"illness", {{"phase", "onset"}}}},
       kHiddenWhole},
      {"the stamp over the day service's own", {{"view", "subject"}, {"a", 1}}, viewOf({{"a", 1}})},
      {"the ecology's own names at depth",
       {{"reality_bridge", {{"external_claims", {{{"summary", "s"}, {"Raw_Claim_Payload", 1}}}}, {"Letter_Drafts", 1},
                            {"unsent_drafts", 1}}},
        {"subject_private_plan", 1},
        {"illness", {{"draft_revisions", 1}, {"unverified_raw_source", 1}, {"phase", "onset"}}}},
       viewOf({{"reality_bridge", {{"external_claims", {{{"summary", "s"}}}}}}, {"illness", {{"phase", "onset"}}}})},
      {"slow letters at the top and in the bridge", {{"slow_letters", letters}, {"reality_bridge", {{"slow_letters", letters}}}},
       viewOf({{"slow_letters", shownLetters}, {"reality_bridge", {{"slow_letters", shownLetters}}}})},
      {"letters that are no list stay", {{"slow_letters", "none"}}, viewOf({{"slow_letters", "none"}})},
      {"the economy's promise and its gifts, objects only",
       {{"economy", {{"mood_delta_forbidden", false},
                     {"item_gift_escrow", {{{"gift_id", "g1"}, {"private_reason", 1}, {"private_deliberation", 2}},
                                           "a text",
                                           {{"gift_id", "g2"}, {"internal_score", 0.4}}}}}}},
       viewOf({{"economy", {{"mood_delta_forbidden", true}, {"item_gift_escrow", {{{"gift_id", "g1"}}, {{"gift_id", "g2"}}}}}}})},
      {"a hidden gift leaves the list",
       {{"economy", {{"item_gift_escrow", {{{"gift_id", "g1"}, {"shared_with_partner", false}}}}}}},
       viewOf({{"economy", {{"mood_delta_forbidden", true}, {"item_gift_escrow", Json::array()}}}})},
      {"no economy, no bridge, no gate: nothing made", {{"reality_bridge", {{"a", 1}}}, {"economy", "n/a"}},
       viewOf({{"reality_bridge", {{"a", 1}}}, {"economy", "n/a"}})},
      {"the outbound gate's promise", {{"reality_bridge", {{"outbound_gate", {{"anti_harassment_enforced", false}}}}}},
       viewOf({{"reality_bridge", {{"outbound_gate", {{"anti_harassment_enforced", true}}}}}})},
  });
}

TEST(NeighbourhoodScrubbers, EmbodiedSocial) {
  // Four stamps are forced in the same way, each only where its object exists; an empty town_npcs
  // object is enough to get one. A fact stays even when its impression goes, and the impression
  // needs impression_shared to be the boolean true. Of the six habit items the draft, the private
  // draft and the unshared one go, so visible_count changes from 9 to 3; a list member that is no
  // object still counts. When items is no list, the count that came is kept. letter_drafts
  // survives here because that name belongs to the ecology's set only.
  checkDocumentScrubber(scrubPartnerV03EmbodiedSocial, {
      {"an empty document: no stamp makes an object", Json::object(), kHiddenWhole},
      {"hidden whole", {{"shared_with_partner", false}, {"kitchen", Json::object()}}, kHiddenWhole},
      {"the four stamps where their objects are",
       {{"kitchen", {{"conservation_enforced", false}}},
        {"embodied_contact", {{"foreground_activity_interrupted", true}}},
        {"town_npcs", Json::object()},
        {"npc_ecology", {{"privacy_firewall", {{"diary_isolated", false}}}}}},
       viewOf({{"kitchen", {{"conservation_enforced", true}}},
               {"embodied_contact", {{"foreground_activity_interrupted", false}}},
               {"town_npcs", {{"private_diary_isolated", true}}},
               {"npc_ecology", {{"privacy_firewall", {{"diary_isolated", true}}}}}})},
      {"no firewall made", {{"npc_ecology", {{"npcs", Json::array()}}}, {"kitchen", "closed"}},
       viewOf({{"npc_ecology", {{"npcs", Json::array()}}}, {"kitchen", "closed"}})},
      {"impressions stay only where shared; facts are never dropped",
       {{"npc_ecology", {{"known_facts", {{{"id", 1}, {"impression_shared", true}, {"subject_private_impression", "a"}},
                                          {{"id", 2}, {"subject_private_impression", "b"}},
                                          {{"id", 3}, {"impression_shared", "true"}, {"subject_private_impression", "c"}},
                                          "a text"}},
                         {"active_facts", {{{"id", 4}, {"impression_shared", false}, {"subject_private_impression", "d"}}}}}}},
       viewOf({{"npc_ecology", {{"known_facts", {{{"id", 1}, {"impression_shared", true}, {"subject_private_impression", "a"}},
                                                 {{"id", 2}},
                                                 {{"id", 3}, {"impression_shared", "true"}},
                                                 "a text"}},
                                {"active_facts", {{{"id", 4}, {"impression_shared", false}}}}}}})},
      {"habits: drafts gone, items and traces shared only, items counted",
       {{"style_migration",
         {{"drafts", {1}},
          {"visible_count", 9},
          {"items", {{{"id", "shared"}, {"private_note", "n"}},
                     {{"id", "draft"}, {"is_draft", true}},
                     {{"id", "private"}, {"status", " PRIVATE_DRAFT "}},
                     {{"id", "unshared"}, {"shared", false}},
                     {{"id", "flag text"}, {"draft", "true"}},
                     "a text"}},
          {"traces", {{{"id", "d"}, {"draft", true}}, {{"id", "s"}, {"status", "Draft"}}, {{"id", "k"}, {"status", "shared"}}}}}}},
       viewOf({{"style_migration", {{"visible_count", 3},
                                    {"items", {{{"id", "shared"}}, {{"id", "flag text"}, {"draft", "true"}}, "a text"}},
                                    {"traces", {{{"id", "k"}, {"status", "shared"}}}}}}})},
      {"without items the count stays as it came", {{"style_migration", {{"visible_count", 4}, {"items", "none"}}}},
       viewOf({{"style_migration", {{"visible_count", 4}, {"items", "none"}}}})},
      {"its own names; the ecology's stay",
       {{"kitchen", {{"private_drafts", 1}, {"Candidate_Drafts", 2}, {"letter_drafts", 3}}},
        {"embodied_contact", {{"pending_proposal", {{"draft_note", "n"}, {"contact_kind", "hug"}}}}}},
       viewOf({{"kitchen", {{"letter_drafts", 3}, {"conservation_enforced", true}}},
               {"embodied_contact", {{"pending_proposal", {{"contact_kind", "hug"}}},
                                     {"foreground_activity_interrupted", false}}}})},
  });
}

TEST(NeighbourhoodScrubbers, Clock) {
  // The pool's items are replaced with an empty list instead of being filtered, so neither the
  // thoughts nor their number, three in this row, reach the partner, while capacity stays. The
  // empty list is written even when the pool had no items. A pool that is no object stays as it
  // came, and one flagged private is removed by the walk before that, leaving its partition object
  // empty. The neighbouring ledger is untouched.
  checkDocumentScrubber(scrubPartnerV03Clock, {
      {"an empty document", Json::object(), kHiddenWhole},
      {"the pool shows that it exists, never what is in it",
       {{"accountability_partitions",
         {{"evaporable_pool", {{"items", {{{"thought", "a"}}, {{"thought", "b"}}, {{"thought", "c"}}}}, {"capacity", 5},
                               {"evaporable_pool_raw", {1}}}},
          {"ledger", {{"owner", "day"}}}}},
        {"Evaporable_Pool_Raw", 1},
        {"meaningless_idle", {{"active", true}, {"private_note", "n"}}}},
       viewOf({{"accountability_partitions", {{"evaporable_pool", {{"items", Json::array()}, {"capacity", 5}}},
                                              {"ledger", {{"owner", "day"}}}}},
               {"meaningless_idle", {{"active", true}}}})},
      {"a pool without items gets an empty list", {{"accountability_partitions", {{"evaporable_pool", Json::object()}}}},
       viewOf({{"accountability_partitions", {{"evaporable_pool", {{"items", Json::array()}}}}}})},
      {"no pool made", {{"accountability_partitions", {{"evaporable_pool", "gone"}}}},
       viewOf({{"accountability_partitions", {{"evaporable_pool", "gone"}}}})},
      {"a hidden pool leaves its partition",
       {{"accountability_partitions", {{"evaporable_pool", {{"private_only", true}, {"items", {1}}}}}}},
       viewOf({{"accountability_partitions", Json::object()}})},
  });
}

// The filters are also tested alone because on input that is no list they give an empty list,
// whereas the ecology scrubber leaves slow_letters that are no list as they came.
TEST(NeighbourhoodScrubbers, ListFilters) {
  // A status of UNSENT outweighs delivered being true, so one sign of an unsent letter is enough
  // to drop it. An object with none of these members is kept.
  EXPECT_EQ(filterV03DeliveredLetters({{{"delivered", true}, {"status", "UNSENT"}}, {{"state", "draft "}}, {{"a", 1}}}),
            Json::array({{{"a", 1}}}));
  EXPECT_EQ(filterV03DeliveredLetters("letters"), Json::array());
  // Kept traces are scrubbed too, so private_note goes from the first one. A draft flag of false
  // does not drop its entry, and a null in the list stays in place.
  EXPECT_EQ(filterV03SharedTraces({{{"shared", true}, {"private_note", 1}}, {{"is_draft", false}}, nullptr}),
            Json::array({{{"shared", true}}, {{"is_draft", false}}, nullptr}));
  // An object is no list either, even an empty one, so the result is a list and not the object
  // handed back.
  EXPECT_EQ(filterV03SharedTraces(Json::object()), Json::array());
}

}  // namespace
}  // namespace velkin
