/*
 * Builds the partner's copy in two passes: the top level is copied without its withheld members,
 * then each named nested object goes to its own shaping step, which edits that copy in place. The
 * steps share no state, so their order does not matter.
 */
#include "features/inner/view/emotional_tension_view.h"

#include "living/kit/partner_view_shape.h"

namespace velkin {

namespace {

// private_memo is erased here as well because the top-level copy does not reach into nested
// objects. The stamps overwrite what came or add the member, so a source value of true leaves as
// false.
void shapeSchedule(Json& schedule) {
  eraseMembers(schedule, {"obligations", "weekly_occurrences", "pending_offers", "deadlines", "facts",
                          "income_claims", "private_memo"});
  schedule["exposes_private_memo"] = false;
  schedule["missed_adds_debt_or_stress"] = false;
}

void shapeQuarrel(Json& quarrel) {
  quarrel["repair_requires_behavior_change"] = true;
  quarrel["apology_or_gift_is_repair"] = false;
  quarrel["absence_is_incident"] = false;
}

void shapeMissingPartner(Json& missing) {
  eraseMembers(missing, {"kept_notes", "kept_count"});
  missing["tracks_absence_duration"] = false;
  missing["accumulates_longing_weight"] = false;
}

void shapeLowMood(Json& mood) {
  eraseMembers(mood, {"current_spell_window"});
  // Set to null, not erased, so readers still find the member.
  mood["cause"] = nullptr;
  mood["early_clear_by_partner"] = false;
  mood["leaves_historical_trace"] = false;
}

void shapeAskingPartner(Json& asking) {
  eraseMembers(asking, {"cooldown_favor_kinds_until_sleep"});
  asking["decline_requires_reason"] = false;
  asking["records_favor_debt"] = false;
  // A source count of 3 also leaves as 0.
  asking["favor_ledger_count"] = 0;
}

}  // namespace

Json scrubPartnerEmotionalTension(const Json& data) {
  if (!data.is_object()) return nullptr;
  Json view = copyWithoutMembers(data, {"private_memo", "raw_internal"});
  view["view"] = "partner";
  reshapeObjectMember(view, "schedule", shapeSchedule);
  reshapeObjectMember(view, "quarrel", shapeQuarrel);
  reshapeObjectMember(view, "missing_partner", shapeMissingPartner);
  reshapeObjectMember(view, "low_mood", shapeLowMood);
  reshapeObjectMember(view, "asking_partner", shapeAskingPartner);
  return view;
}

}  // namespace velkin
