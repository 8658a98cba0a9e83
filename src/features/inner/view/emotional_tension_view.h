// The partner's view of the companion's emotional tension (the day service's
// /api/phone/emotion/tension data): schedule, quarrels, notes saved for the partner, low moods and
// small favours, without the companion's private memos and with the module's fixed promises
// stamped on. Read by the emotional-tension route and the talk page's presence card.
#pragma once

#include "common/json.h"

namespace velkin {

// A new object; the input is left as it is. Null, and anything that is not an object, give null.
//  - top level: every member but private_memo and raw_internal; view "partner";
//  - schedule: without obligations, weekly_occurrences, pending_offers, deadlines, facts,
//    income_claims and private_memo; exposes_private_memo and missed_adds_debt_or_stress false;
//  - quarrel: whole; repair_requires_behavior_change true, apology_or_gift_is_repair and
//    absence_is_incident false;
//  - missing_partner: without kept_notes and kept_count; tracks_absence_duration and
//    accumulates_longing_weight false;
//  - low_mood: without current_spell_window; cause null, early_clear_by_partner and
//    leaves_historical_trace false;
//  - asking_partner: without cooldown_favor_kinds_until_sleep; decline_requires_reason and
//    records_favor_debt false, favor_ledger_count 0.
// Each nested step applies only where the member is an object; every other member passes.
Json scrubPartnerEmotionalTension(const Json& data);

}  // namespace velkin
