// The partner views of the inner-life modules: what each scrubber drops, rebuilds and stamps, as
// tables of upstream data and the view made of it. Every case also checks that the input is left
// as it came.
#include "features/inner/character_pack_view.h"
#include "features/inner/stance_view.h"
#include "features/inner/view/adult_intimacy_view.h"
#include "features/inner/view/autonomy_rhythm_view.h"
#include "features/inner/view/emotional_tension_view.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// One row of a table. The view is the whole expected result, compared by equality, so a key that
// should have been dropped fails a row just as a missing one does. In the braces, a list made only
// of pairs that start with a text is an object; a list of one object needs one more pair of
// braces.
struct ViewCase {
  const char* name;
  Json data;
  Json view;
};

// Runs one scrubber over its table. The checks are EXPECTs, so a failing row is reported by name
// and the remaining rows still run.
void checkViews(Json (*scrub)(const Json&), const std::vector<ViewCase>& cases) {
  for (const ViewCase& c : cases) {
    // A copy taken before the call, since the scrubber gets c.data by reference and there would be
    // nothing else to compare it with afterwards.
    const Json before = c.data;
    EXPECT_EQ(scrub(c.data), c.view) << c.name;
    EXPECT_EQ(c.data, before) << c.name << ": the input changed";
  }
  // Null and a list both give null, not a view holding just the marks. An empty object is
  // different: the first row of each table expects the marks alone.
  EXPECT_EQ(scrub(nullptr), nullptr);
  EXPECT_EQ(scrub(Json::array({1})), nullptr) << "only an object has a view";
}

// The subject_view here is a text, while the desk marks further down hold the boolean false under
// the same name. Equality tells the two apart, so the constants can't be merged.
const Json kRhythmMarks = {{"view", "partner_default"}, {"subject_view", "partner_default"}, {"private_text_included", false}};

// Builds an expected view by laying the marks over the members. update() replaces keys that are
// already there, and the by-value parameter keeps the caller's object as it was.
Json rhythmView(Json members) {
  members.update(kRhythmMarks);
  return members;
}

// The scrubber works by known places, not by a walk through the whole tree. A private_note goes at
// the top level, in the refusal guard and in a held thread, yet stays inside preferences. In the
// lists it cleans, entries that are no objects are left out: the text among the locks, the 5 among
// the threads, the null among the messages.
TEST(InnerScrubbers, AutonomyRhythm) {
  // Stamped on the guard itself, over what the module said: its capitulation_allowed of true
  // arrives as false. Each lock and refusal gets only the capitulation_allowed flag, not the other
  // two.
  const Json guardPromises = {{"capitulation_allowed", false}, {"apology_template_allowed", false},
                              {"not_safety_policy_layer", true}};
  const auto guard = [&guardPromises](Json members) {
    members.update(guardPromises);
    return members;
  };
  // Which names go depends on the place. target_artifact_id is dropped from held threads, the
  // pivot and its cue. A pending message loses its operation_key but keeps its own
  // subject_only_note, although the reply_rhythm object around it loses the same name.
  checkViews(scrubPartnerAutonomyRhythm, {
      {"an empty module", Json::object(), kRhythmMarks},
      {"top-level private members, and markers over the module's own",
       {{"private_note", 1}, {"subject_only_note", 1}, {"subject_only_summary", 1}, {"raw_internal", 1},
        {"operation_key", 1}, {"view", "subject"}, {"preferences", {{"pace_mode", "natural_async"}, {"private_note", 1}}}},
       rhythmView({{"preferences", {{"pace_mode", "natural_async"}, {"private_note", 1}}}})},
      {"the refusal guard: a text and an object among the locks",
       {{"refusal_guard", {{"private_note", 1}, {"subject_only_summary", 1}, {"capitulation_allowed", true},
                           {"active_locks", {"a text", {{"category", "errand"}, {"operation_key", "k"}, {"raw_internal", 1}}}},
                           {"active_refusals", {{{"summary", "s"}, {"subject_only_note", "n"}}}}}}},
       rhythmView({{"refusal_guard", guard({{"active_locks", {{{"category", "errand"}, {"capitulation_allowed", false}}}},
                                            {"active_refusals", {{{"summary", "s"}, {"capitulation_allowed", false}}}}})}})},
      {"a refusal guard that is no object passes; lists that are no lists pass",
       {{"refusal_guard", "x"}, {"topic_threads", {{"held_threads", "none"}}}},
       rhythmView({{"refusal_guard", "x"}, {"topic_threads", {{"held_threads", "none"}}}})},
      {"held threads lose their notes and targets",
       {{"topic_threads", {{"raw_internal", 1}, {"max_held", 2},
                           {"held_threads", {{{"thread_id", "t"}, {"target_artifact_id", "a"}, {"subject_only_note", 1},
                                              {"private_note", 1}}, 5}}}}},
       rhythmView({{"topic_threads", {{"max_held", 2}, {"held_threads", {{{"thread_id", "t"}}}}}}})},
      {"the pivot and its cue",
       {{"spontaneous_pivot", {{"target_artifact_id", "a"}, {"enabled", true},
                               {"candidate_cue", {{"short_label", "l"}, {"target_artifact_id", "a"}, {"raw_internal", 1}}}}}},
       rhythmView({{"spontaneous_pivot", {{"enabled", true}, {"candidate_cue", {{"short_label", "l"}}}}}})},
      {"pending messages keep everything but their notes and keys",
       {{"reply_rhythm", {{"subject_only_note", 1}, {"availability", "AVAILABLE_NOW"},
                          {"pending_messages", {{{"msg_id", "m"}, {"operation_key", "k"}, {"subject_only_note", "kept"}}, nullptr}}}}},
       rhythmView({{"reply_rhythm", {{"availability", "AVAILABLE_NOW"},
                                     {"pending_messages", {{{"msg_id", "m"}, {"subject_only_note", "kept"}}}}}}})},
  });
}

// Each section that is an object loses its private members and gets fixed promises, whether the
// module gave the opposite value, as with exposes_private_memo, or no value, as with
// missed_adds_debt_or_stress. Sections the module didn't send are not created, and sections of
// another kind get no stamps.
TEST(InnerScrubbers, EmotionalTension) {
  // Two values are overwritten instead of removed, so the key stays but tells nothing: the cause
  // of a low mood becomes null and a favor_ledger_count of 9 becomes 0. Unknown top-level members
  // such as extra pass, and the entries of ruptures are not cleaned, so their private_note
  // remains.
  checkViews(scrubPartnerEmotionalTension, {
      {"an empty module", Json::object(), {{"view", "partner"}}},
      {"every promise stamped whatever the module said",
       {{"private_memo", 1}, {"raw_internal", 1}, {"extra", 1},
        {"schedule", {{"availability_summary", "有空"}, {"obligations", {1}}, {"weekly_occurrences", 1},
                      {"pending_offers", 1}, {"deadlines", 1}, {"facts", 1}, {"income_claims", 1}, {"private_memo", 1},
                      {"exposes_private_memo", true}}},
        {"quarrel", {{"ruptures", {{{"rupture_id", "r"}, {"private_note", "kept here"}}}}, {"apology_or_gift_is_repair", true}}},
        {"missing_partner", {{"surfaced_notes", {{{"summary", "s"}}}}, {"kept_notes", 1}, {"kept_count", 2}}},
        {"low_mood", {{"in_low_mood_spell", true}, {"cause", "雨"}, {"current_spell_window", 1}}},
        {"asking_partner", {{"open_favor", nullptr}, {"favor_ledger_count", 9}, {"cooldown_favor_kinds_until_sleep", 1}}}},
       {{"view", "partner"}, {"extra", 1},
        {"schedule", {{"availability_summary", "有空"}, {"exposes_private_memo", false}, {"missed_adds_debt_or_stress", false}}},
        {"quarrel", {{"ruptures", {{{"rupture_id", "r"}, {"private_note", "kept here"}}}},
                     {"repair_requires_behavior_change", true}, {"apology_or_gift_is_repair", false},
                     {"absence_is_incident", false}}},
        {"missing_partner", {{"surfaced_notes", {{{"summary", "s"}}}}, {"tracks_absence_duration", false},
                             {"accumulates_longing_weight", false}}},
        {"low_mood", {{"in_low_mood_spell", true}, {"cause", nullptr}, {"early_clear_by_partner", false},
                      {"leaves_historical_trace", false}}},
        {"asking_partner", {{"open_favor", nullptr}, {"favor_ledger_count", 0}, {"decline_requires_reason", false},
                            {"records_favor_debt", false}}}}},
      {"sections that are no objects pass as they came",
       {{"schedule", nullptr}, {"low_mood", "sad"}, {"asking_partner", {1}}},
       {{"view", "partner"}, {"schedule", nullptr}, {"low_mood", "sad"}, {"asking_partner", {1}}}},
  });
}

const Json kDeskMarks = {{"view", "partner_default"}, {"subject_view", false}, {"private_text_included", false}};
// Expected on stance_revisions whenever that section is an object, even when its current stances
// are unusable.
const Json kStancePromises = {{"withdrawn_never_resurrects", true}, {"typo_fix_preserves_lineage", true}};
// Expected on both object_containment and containment, which get the same treatment under two
// names.
const Json kContainerPromises = {{"no_fake_rollback", true}, {"no_background_omniscience", true}};

// Lays the added keys over a copy of the members. The rows nest it: the inner call stamps a
// section, the outer one marks the whole view.
Json with(Json members, const Json& added) {
  members.update(added);
  return members;
}

// Of the five current stances two survive, so current_count is 2. The boolean false hides a
// stance, but the text "no" doesn't. SOURCE_WITHDRAWN is matched by case, so the lower-case status
// stays in. The text entry is left out as well, and the count is taken after the filtering.
TEST(InnerScrubbers, StanceContainment) {
  // Serves as input and as expected output, so it must hold no key that the scrubber drops.
  const Json shared = {{"facet", "tone"}, {"shared_with_partner", true}};
  // Lists of the wrong kind fare differently. A null stale_stances and an object in place of
  // current_stances become empty lists, while the text under containment's items passes as it is.
  // Container names are compared trimmed and without case, so " Affinity_Score " and
  // "ROOT_MOISTURE_PCT" go too. The container entry 7 is dropped. A private_note directly in
  // object_containment stays, since only the containers and items are cleaned there.
  checkViews(scrubPartnerStanceContainment, {
      {"an empty desk", Json::object(), kDeskMarks},
      {"stances: unshared and withdrawn ones left out and not counted",
       {{"private_note", 1}, {"raw_internal", 1},
        {"stance_revisions",
         {{"private_stances", {1}}, {"private_note", 1},
          {"current_stances", {shared,
                               {{"facet", "pacing"}, {"shared_with_partner", false}},
                               {{"facet", "content"}, {"status", "SOURCE_WITHDRAWN"}},
                               {{"facet", "method_fit"}, {"status", "source_withdrawn"}, {"shared_with_partner", "no"},
                                {"private_impression_note", 1}, {"operation_key", "k"}},
                               "a text"}},
          {"lineage_history", {{{"text", "v1"}, {"private_note", 1}}}},
          {"stale_stances", nullptr}}}},
       with({{"stance_revisions",
              with({{"current_stances", {shared, {{"facet", "method_fit"}, {"status", "source_withdrawn"},
                                                  {"shared_with_partner", "no"}}}},
                    {"current_count", 2}, {"lineage_history", {{{"text", "v1"}}}}, {"stale_stances", Json::array()}},
                   kStancePromises)}},
           kDeskMarks)},
      {"current stances that are no list count none",
       {{"stance_revisions", {{"current_stances", {{"a", 1}}}}}},
       with({{"stance_revisions", with({{"current_stances", Json::array()}, {"current_count", 0}}, kStancePromises)}},
            kDeskMarks)},
      {"containers lose every v0.4 private name, items their notes",
       {{"object_containment",
         {{"containers", {{{"container_id", "c"}, {"plant_affinity", 0.8}, {"soil_moisture_pct", 41},
                           {" Affinity_Score ", 1}, {"ROOT_MOISTURE_PCT", 1}, {"private_log", 1}, {"subject_only_notes", 1},
                           {"raw_body", 1}, {"label", "盒"}},
                          7}},
          {"items", {{{"item_id", "i"}, {"diary_ref", "d"}, {"private_impression_note", 1}}}},
          {"private_note", "kept at this level"}}},
        {"containment", {{"items", "none"}}}},
       with({{"object_containment", with({{"containers", {{{"container_id", "c"}, {"label", "盒"}}}},
                                          {"items", {{{"item_id", "i"}}}}, {"private_note", "kept at this level"}},
                                         kContainerPromises)},
             {"containment", with({{"items", "none"}}, kContainerPromises)}},
            kDeskMarks)},
      {"the desk table is stamped",
       {{"shared_desk_table", {{"copresence", {{"mode", "off"}}}, {"hijacks_primary_activity", true}}}},
       with({{"shared_desk_table", {{"copresence", {{"mode", "off"}}}, {"hijacks_primary_activity", false},
                                    {"portion_integer_conservation", true}, {"no_hidden_affection_score", true}}}},
            kDeskMarks)},
  });
}

// Top-level names are dropped only at the top: raw_seed goes there but passes inside adult_gate.
// The known sections are then cut and stamped one by one, and only when they are objects.
TEST(InnerScrubbers, AdultIntimacy) {
  const Json marks = {{"view", "partner_default"}};
  // The debt is the number 0 written over the module's own value, not a removed key, so a reader
  // finds the same members whatever the module held.
  const Json bodyPromises = {{"frustration_debt", 0}, {"no_frustration_debt", true}, {"money_or_gift_unlocks_consent", false}};
  const Json talkPromises = {{"orgasm_feigning_forbidden", true}, {"partner_performance_scoring_forbidden", true},
                             {"outside_talk_never_opens_scene", true}};
  // Stamped on solo after its entries, slots and logs are gone. The solo_partition_redacted flag
  // tells the reader that something was held back without saying what.
  const Json soloPromises = {{"no_accumulation", true}, {"reads_partner_online", false}, {"solo_partition_redacted", true}};
  // solo_and_memory is rebuilt from solo alone, which is why memory_count disappears although it
  // is no private text. When solo is no object nothing is left to carry over and the section
  // becomes an empty object; a solo_and_memory that is itself no object passes unchanged.
  checkViews(scrubPartnerAdultIntimacy, {
      {"an empty module", Json::object(), marks},
      {"the companion's note, seed and receipts stay home; the rest passes",
       {{"private_note", "n"}, {"raw_seed", {{"a", 1}}}, {"orgasm_receipts", {1}}, {"view", "subject"},
        {"adult_gate", {{"gate_open", false}, {"raw_seed", "nested names pass"}}}},
       with({{"adult_gate", {{"gate_open", false}, {"raw_seed", "nested names pass"}}}}, marks)},
      {"a frustration debt of 7 reaches the partner as 0",
       {{"body_and_desire", {{"preset", "neutral"}, {"frustration_debt", 7}, {"money_or_gift_unlocks_consent", true}}}},
       with({{"body_and_desire", with({{"preset", "neutral"}}, bodyPromises)}}, marks)},
      {"the menu without the draft and the companion's stances",
       {{"preference_menu", {{"categories", {"kiss"}}, {"subject_stances", 1}, {"draft_seed", 1}, {"soft_preferences", 1}}}},
       with({{"preference_menu", {{"categories", {"kiss"}}, {"draft_and_subject_stances_redacted", true}}}}, marks)},
      {"setbacks and talk are stamped",
       {{"setbacks_and_talk", {{"recent_setbacks", Json::array()}, {"orgasm_feigning_forbidden", false}}}},
       with({{"setbacks_and_talk", with({{"recent_setbacks", Json::array()}}, talkPromises)}}, marks)},
      {"solo life comes down to its summary; private memories and the rest are dropped",
       {{"solo_and_memory", {{"solo", {{"enabled", true}, {"entries", {1}}, {"evaluated_slots", 1}, {"admin_log", 1},
                                       {"latest_entry", 1}}},
                             {"private_memory", {{{"text", "x"}}}}, {"memory_count", 3}}}},
       with({{"solo_and_memory", {{"solo", with({{"enabled", true}}, soloPromises)}}}}, marks)},
      {"a solo that is no object is dropped too",
       {{"solo_and_memory", {{"solo", "quiet"}, {"private_memory", 1}}}},
       with({{"solo_and_memory", Json::object()}}, marks)},
      {"sections that are no objects pass",
       {{"solo_and_memory", "none"}, {"body_and_desire", {1}}, {"preference_menu", nullptr}},
       with({{"solo_and_memory", "none"}, {"body_and_desire", {1}}, {"preference_menu", nullptr}}, marks)},
  });
}

// Two cleanings meet here. A fixed set of names is dropped from the pack and from its active_pack,
// and a privacy walk removes private names at any depth, such as secret_ending inside a preset. An
// object emptied by the walk stays as an empty object, as deployment_attestation shows.
TEST(InnerScrubbers, CharacterPack) {
  const Json mark = {{"subject_view", "partner_default"}};
  const auto view = [&mark](Json members) {
    members.update(mark);
    return members;
  };
  // The expected view of a pack whose only member is active_pack. The mark goes on the outer
  // object, never on the active pack inside.
  const auto active = [&view](Json pack) { return view({{"active_pack", std::move(pack)}}); };
  // Summaries and accessories are rebuilt from named fields, and only inside active_pack: a
  // body_summary at the top level keeps its height_cm. Fields missing from the source come out as
  // null, but a note is left out unless it is a text with something besides blanks, so "  " and 5
  // both go. A seed counts as present only with the boolean true, so the text "true" gives false,
  // and its status is DRAFT even when the input says CONFIRMED.
  checkViews(scrubPartnerCharacterPack, {
      {"an empty pack", Json::object(), mark},
      {"the companion's seed and leanings, named in any case and padded, stay home; keys keep their case",
       {{" Sexual_Seed ", 1}, {"STANCES", 1}, {"orientation", 1}, {"solo_inclination", 1}, {"raw_subject_seed", 1},
        {"optional_processes", 1}, {"private_note", 1}, {"raw_doc", 1}, {"Display_Name", "晴"}, {"revision", 3}},
       view({{"Display_Name", "晴"}, {"revision", 3}})},
      {"the privacy walk drops private names at any depth",
       {{"presets", {{{"preset_id", "haru"}, {"secret_ending", "x"}}}}, {"deployment_attestation", {{"operation_key", "k"}}}},
       view({{"presets", {{{"preset_id", "haru"}}}}, {"deployment_attestation", Json::object()}})},
      {"the active pack drops the seven names, and the privacy walk its raw_doc",
       {{"active_pack", {{"sexual_seed", 1}, {"Stances ", 1}, {"orientation", 1}, {"solo_inclination", 1},
                         {"raw_subject_seed", 1}, {"optional_processes", 1}, {"private_note", 1}, {"raw_doc", "d"},
                         {"pack_id", "haru"}}}},
       active({{"pack_id", "haru"}})},
      {"body and seed summaries are cut down; a seed is never confirmed by the pack",
       {{"active_pack", {{"body_summary", {{"preset", "neutral"}, {"height_cm", 172}}},
                         {"seed_summary", {{"present", true}, {"effective_seed_status", "CONFIRMED"}, {"digest", "d"}}}}}},
       active({{"body_summary", {{"preset", "neutral"}}},
               {"seed_summary", {{"present", true}, {"effective_seed_status", "DRAFT"}, {"pack_never_confirms_seed", true}}}})},
      {"a body without preset, a seed present only as text, summaries that are no objects",
       {{"active_pack", {{"body_summary", {{"height_cm", 172}}}, {"seed_summary", {{"present", "true"}}}}},
        {"body_summary", {{"height_cm", 1}}}},
       view({{"active_pack", {{"body_summary", {{"preset", nullptr}}},
                              {"seed_summary", {{"present", false}, {"effective_seed_status", "DRAFT"},
                                                {"pack_never_confirms_seed", true}}}}},
             {"body_summary", {{"height_cm", 1}}}})},
      {"accessories keep kind, label, mode and a note that says something",
       {{"active_pack", {{"everyday_accessories",
                          {"glasses", {{"kind", "watch"}, {"label", "旧表"}, {"mode", "wear"}, {"note", "父亲的"}, {"strap", "L"}},
                           {{"kind", "scarf"}, {"note", "  "}}, {{"label", "x"}, {"note", 5}}}}}}},
       active({{"everyday_accessories",
                {{{"kind", "watch"}, {"label", "旧表"}, {"mode", "wear"}, {"note", "父亲的"}},
                 {{"kind", "scarf"}, {"label", nullptr}, {"mode", nullptr}},
                 {{"kind", nullptr}, {"label", "x"}, {"mode", nullptr}}}}})},
      {"an active pack that is no object passes",
       {{"active_pack", {1, 2}}, {"everyday_accessories", {"x"}}},
       view({{"active_pack", {1, 2}}, {"everyday_accessories", {"x"}}})},
  });
}

// Sharing must be said outright here. A card passes only with the boolean true; false, the text
// "true" and a missing flag all keep it back. That is stricter than the current stances above,
// where the text "no" still passes.
TEST(InnerScrubbers, SensoryField) {
  // Unlike the character pack's single mark, this view carries all three, with subject_view as a
  // text.
  const Json marks = {{"view", "partner_default"}, {"subject_view", "partner_default"}, {"private_text_included", false}};
  const auto view = [&marks](Json members) {
    members.update(marks);
    return members;
  };
  // The stamp of a card. The rows also use it on the object that holds a list of cards, since the
  // scrubber stamps that object as well as its items.
  const auto card = [](Json members) {
    members.update({{"medium", "text_sound_card"}, {"has_audio_recording", false}});
    return members;
  };
  // Count names are matched exactly, so Private_Count stays, unlike the padded and mixed-case
  // names of the character pack. In an object of cards visible_count is counted anew: the module
  // claims 9, one of the two items is shared, and the view says 1. Items that are no list become
  // an empty list with a count of 0. The summary loses its hidden and total counts but keeps
  // shared_count.
  checkViews(scrubPartnerSensoryField, {
      {"an empty field", Json::object(), marks},
      {"the counts go, named exactly",
       {{"private_count", 1}, {"total_count", 2}, {"hidden_count", 0}, {"unshared_count", 1}, {"Private_Count", 1},
        {"note_limit", 3}},
       view({{"Private_Count", 1}, {"note_limit", 3}})},
      {"a list of cards keeps the shared ones, without their keys",
       {{"sound_cards", {{{"card_id", "a"}, {"shared", true}, {"operation_key", "k"}},
                         {{"card_id", "b"}, {"shared", false}},
                         {{"card_id", "c"}, {"shared", "true"}},
                         {{"card_id", "d"}},
                         "a text card"}}},
       view({{"sound_cards", {card({{"card_id", "a"}, {"shared", true}})}}})},
      {"an object of cards: its shared items, how many, and no counts",
       {{"sound_cards", {{"title", "声音卡"}, {"private_count", 1}, {"total_count", 2}, {"visible_count", 9},
                         {"items", {{{"card_id", "a"}, {"shared", true}}, {{"card_id", "b"}, {"shared", false}}}}}}},
       view({{"sound_cards", card({{"title", "声音卡"}, {"visible_count", 1},
                                   {"items", {card({{"card_id", "a"}, {"shared", true}})}}})}})},
      {"an object of cards whose items are no list",
       {{"sound_cards", {{"items", "none"}}}},
       view({{"sound_cards", card({{"items", Json::array()}, {"visible_count", 0}})}})},
      {"cards of another kind pass; the summary loses its counts",
       {{"sound_cards", "none"}, {"sound_cards_summary", {{"shared_count", 1}, {"hidden_count", 1}, {"total_count", 2}}}},
       view({{"sound_cards", "none"}, {"sound_cards_summary", {{"shared_count", 1}}}})},
  });
}

}  // namespace
}  // namespace velkin
