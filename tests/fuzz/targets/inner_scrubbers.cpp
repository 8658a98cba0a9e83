// The day service's inner-life documents (autonomy rhythm, emotional tension, shared desk) as the
// partner-view scrubbers cut them: scrubPartnerAutonomyRhythm, scrubPartnerEmotionalTension,
// scrubPartnerStanceContainment.
//
// Holds: the input is left as it came; anything but an object gives null; in the view, every
// level a scrubber names is free of the names it drops there and carries its markers and promise
// flags; the lists it rebuilds hold objects only; the desk's stance lists hold no withdrawn or
// unshared stance, current_count counts the current ones, and no container or item keeps a name
// the v0.4 private-key rule calls private.
#include "fuzz_target.h"
#include "partner_views.h"

#include "features/inner/stance_view.h"
#include "features/inner/view/autonomy_rhythm_view.h"
#include "features/inner/view/emotional_tension_view.h"
#include "living/kit/privacy_filter.h"

#include <string>
#include <utility>
#include <vector>

namespace velkin {
namespace {

// One level of a view: the names gone from it, the members it must carry, and the levels below
// it (objects and rebuilt lists) that the scrubber names.
struct Level {
  // Names forbidden at this level only; the same name deeper down is caught only if that level
  // lists it as well.
  std::vector<const char*> dropped{};
  // Each member must be present with exactly this value, whatever the input said.
  Json marks = Json::object();
  // The pointers do not own their levels; they refer to function statics that live until the
  // program ends.
  std::vector<std::pair<const char*, const Level*>> objects{};
  std::vector<std::pair<const char*, const Level*>> lists{};
};

// Declared early because checkLevel and checkBelow call each other, one step down the document at
// a time.
void checkLevel(const Json& input, const Json& view, const Level& level, const std::string& where);

// The input decides which levels are visited: a section it lacks, or holds as another type, is not
// looked at in the view. Where the input has an object or a list, view.at throws if the scrubber
// lost it, so a vanished section also stops the run.
void checkBelow(const Json& input, const Json& view, const Level& level, const std::string& where) {
  for (const auto& [name, below] : level.objects) {
    if (input.contains(name) && input[name].is_object()) checkLevel(input[name], view.at(name), *below, where + "." + name);
  }
  for (const auto& [name, below] : level.lists) {
    if (!input.contains(name) || !input[name].is_array()) continue;
    const Json& list = view.at(name);
    FUZZ_CHECK(list.is_array(), "{}.{} is no list", where, name);
    for (const Json& entry : list) {
      FUZZ_CHECK(entry.is_object(), "{}.{} kept {}", where, name, fuzz::excerpt(entry.dump()));
      // A scrubber may leave entries out, so positions in the view need not match the input's. An
      // empty object stands in for the input, which means nothing below an entry is visited; the
      // levels used for lists here have none below them.
      checkLevel(Json::object(), entry, *below, where + "." + name + "[]");
    }
  }
}

// The path in where grows on the way down, for example "view.refusal_guard.active_refusals[]", and
// tells which level failed.
void checkLevel(const Json& input, const Json& view, const Level& level, const std::string& where) {
  // This goes first because contains is false for anything but an object, so the dropped names
  // would otherwise seem to be gone from a string or a number.
  FUZZ_CHECK(view.is_object(), "{} is no object", where);
  for (const char* name : level.dropped) FUZZ_CHECK(!view.contains(name), "{} kept {}", where, name);
  for (const auto& [name, value] : level.marks.items()) {
    // Presence is tested before the value, both because a const object must not be indexed by a
    // missing key and because a mark may itself be null, as low_mood's cause is.
    FUZZ_CHECK(view.contains(name) && view[name] == value, "{} lacks {}: {}", where, name, value.dump());
  }
  checkBelow(input, view, level, where);
}

// Levels are written from the innermost outwards, since each parent takes the address of its
// children. They must stay static: the returned reference and the pointers inside it are used
// after the function has returned.
const Level& rhythmLevel() {
  static const Level refusal{.dropped = {"private_note", "subject_only_note", "raw_internal", "operation_key"},
                             .marks = {{"capitulation_allowed", false}}};
  // Active refusals and active locks share one level, so a name added to it is forbidden in both
  // lists.
  static const Level guard{.dropped = {"private_note", "subject_only_note", "subject_only_summary", "raw_internal"},
                           .marks = {{"capitulation_allowed", false}, {"apology_template_allowed", false},
                                     {"not_safety_policy_layer", true}},
                           .lists = {{"active_refusals", &refusal}, {"active_locks", &refusal}}};
  static const Level thread{.dropped = {"private_note", "subject_only_note", "raw_internal", "target_artifact_id"}};
  static const Level threads{.dropped = {"private_note", "raw_internal"}, .lists = {{"held_threads", &thread}}};
  static const Level cue{.dropped = {"private_note", "raw_internal", "target_artifact_id"}};
  // The cue is reached only when the input holds both spontaneous_pivot and a candidate_cue object
  // inside it.
  static const Level pivot{.dropped = {"private_note", "raw_internal", "target_artifact_id"},
                           .objects = {{"candidate_cue", &cue}}};
  static const Level message{.dropped = {"private_note", "raw_internal", "operation_key"}};
  static const Level reply{.dropped = {"private_note", "subject_only_note", "raw_internal"},
                           .lists = {{"pending_messages", &message}}};
  // These marks are due for any object, even an empty one, while the marks of a lower level are
  // due only when the input has that section.
  static const Level top{
      .dropped = {"private_note", "subject_only_note", "subject_only_summary", "raw_internal", "operation_key"},
      .marks = {{"view", "partner_default"}, {"subject_view", "partner_default"}, {"private_text_included", false}},
      .objects = {{"refusal_guard", &guard}, {"topic_threads", &threads}, {"spontaneous_pivot", &pivot},
                  {"reply_rhythm", &reply}}};
  return top;
}

const Level& tensionLevel() {
  static const Level schedule{.dropped = {"obligations", "weekly_occurrences", "pending_offers", "deadlines", "facts",
                                          "income_claims", "private_memo"},
                              .marks = {{"exposes_private_memo", false}, {"missed_adds_debt_or_stress", false}}};
  // Nothing is listed as dropped here; the level only pins the three flags.
  static const Level quarrel{.marks = {{"repair_requires_behavior_change", true}, {"apology_or_gift_is_repair", false},
                                       {"absence_is_incident", false}}};
  static const Level missing{.dropped = {"kept_notes", "kept_count"},
                             .marks = {{"tracks_absence_duration", false}, {"accumulates_longing_weight", false}}};
  // The cause must stay in the view as null: an input with "cause": "x" fails if the text
  // survives, and also if the member disappears.
  static const Level mood{.dropped = {"current_spell_window"},
                          .marks = {{"cause", nullptr}, {"early_clear_by_partner", false},
                                    {"leaves_historical_trace", false}}};
  // The count must read 0 even when the input carries another number.
  static const Level asking{.dropped = {"cooldown_favor_kinds_until_sleep"},
                            .marks = {{"decline_requires_reason", false}, {"records_favor_debt", false},
                                      {"favor_ledger_count", 0}}};
  // The view is named "partner" here, not "partner_default" as in the other two documents.
  static const Level top{.dropped = {"private_memo", "raw_internal"},
                         .marks = {{"view", "partner"}},
                         .objects = {{"schedule", &schedule}, {"quarrel", &quarrel}, {"missing_partner", &missing},
                                     {"low_mood", &mood}, {"asking_partner", &asking}}};
  return top;
}

const Level& deskLevel() {
  static const Level stance{.dropped = {"private_note", "private_impression_note", "operation_key"}};
  static const Level revisions{
      .dropped = {"private_stances", "private_note"},
      .marks = {{"withdrawn_never_resurrects", true}, {"typo_fix_preserves_lineage", true}},
      .lists = {{"current_stances", &stance}, {"stale_stances", &stance}, {"lineage_history", &stance}}};
  static const Level entry{.dropped = {"private_impression_note", "private_note", "subject_only_notes",
                                       "subject_only_note", "operation_key"}};
  // One level serves both object_containment and containment, so the two sections are held to the
  // same rules.
  static const Level containment{.marks = {{"no_fake_rollback", true}, {"no_background_omniscience", true}},
                                 .lists = {{"items", &entry}, {"containers", &entry}}};
  static const Level table{.marks = {{"hijacks_primary_activity", false}, {"portion_integer_conservation", true},
                                     {"no_hidden_affection_score", true}}};
  // subject_view is the boolean false here, whereas the rhythm view carries a string under the
  // same name.
  static const Level top{.dropped = {"private_note", "raw_internal"},
                         .marks = {{"view", "partner_default"}, {"subject_view", false}, {"private_text_included", false}},
                         .objects = {{"stance_revisions", &revisions}, {"object_containment", &containment},
                                     {"containment", &containment}, {"shared_desk_table", &table}}};
  return top;
}

// What the desk view adds to its levels: stances shared only, counted; containers and items
// without v0.4 private names.
void checkDesk(const Json& input, const Json& view) {
  if (const Json* revisions = jsonObject(input, "stance_revisions")) {
    for (const char* name : {"current_stances", "stale_stances", "lineage_history"}) {
      if (!revisions->contains(name)) continue;
      for (const Json& stance : view["stance_revisions"].at(name)) {
        // Only the explicit values fail. A stance without a status or without shared_with_partner
        // reads as null and passes both checks.
        FUZZ_CHECK(stance.value("status", Json()) != "SOURCE_WITHDRAWN", "{} kept a withdrawn stance", name);
        FUZZ_CHECK(stance.value("shared_with_partner", Json()) != false, "{} kept an unshared stance", name);
      }
    }
    if (revisions->contains("current_stances")) {
      // The count is held against the list in the view, not the input's: if three stances come in
      // and one is withdrawn, two may remain and the count must be 2.
      FUZZ_CHECK(view["stance_revisions"]["current_count"] == view["stance_revisions"]["current_stances"].size(),
                 "current_count is {}", view["stance_revisions"]["current_count"].dump());
    }
  }
  for (const char* section : {"object_containment", "containment"}) {
    const Json* part = jsonObject(view, section);
    // A section is examined only when both the input and the view hold it as an object.
    if (part == nullptr || !jsonObject(input, section)) continue;
    for (const char* list : {"items", "containers"}) {
      const Json* entries = jsonMember(*part, list);
      if (entries == nullptr || !entries->is_array() || !(*jsonObject(input, section))[list].is_array()) continue;
      for (const Json& entry : *entries) {
        // Looks at the entry's own member names, not at names nested inside their values.
        for (const auto& [key, value] : entry.items()) {
          FUZZ_CHECK(!isV04PrivateKeyName(key), "{}.{} kept {}", section, list, fuzz::excerpt(key));
        }
      }
    }
  }
}

void checkScrubber(Json (*scrub)(const Json&), const Level& level, const Json& doc) {
  const std::optional<Json> shown = fuzz::objectView(scrub, doc);
  // Without a view there are no levels to walk.
  if (!shown) return;
  const Json& view = *shown;
  checkLevel(doc, view, level, "view");
  // The scrubber's address picks out the desk document, the only one with rules that a Level
  // cannot express, such as filtering by a stance's status.
  if (scrub == scrubPartnerStanceContainment) checkDesk(doc, view);
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const Result<Json> doc = parseJson(fuzz::asText(data, size));
  // Only unparsable text stops here. Arrays, strings and numbers go on, because the scrubbers must
  // answer those too.
  if (!doc.ok()) return 0;
  // All three scrubbers get the same document whatever it resembles, so each also meets sections
  // meant for the others.
  checkScrubber(scrubPartnerAutonomyRhythm, rhythmLevel(), *doc);
  checkScrubber(scrubPartnerEmotionalTension, tensionLevel(), *doc);
  checkScrubber(scrubPartnerStanceContainment, deskLevel(), *doc);
  return 0;
}
