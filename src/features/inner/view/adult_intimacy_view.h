// The partner's view of the companion's adult-intimacy boundary (the day service's
// /api/phone/intimacy/adult data): the gate, the scene and its permit, body and desire, the
// preference menu, setbacks and talk, and the companion's solo life, without the companion's
// private notes, its raw preference seed, its receipts and its private memories, and with the
// module's fixed promises stamped on. Read by the adult-intimacy route and the talk page's
// presence card.
#pragma once

#include "common/json.h"

namespace velkin {

// A new object; the input is left as it is. Null, and anything that is not an object, give null.
//  - top level: every member but private_note, raw_seed and orgasm_receipts; view
//    "partner_default";
//  - body_and_desire: frustration_debt 0, no_frustration_debt true,
//    money_or_gift_unlocks_consent false;
//  - preference_menu: without subject_stances, draft_seed and soft_preferences;
//    draft_and_subject_stances_redacted true;
//  - setbacks_and_talk: orgasm_feigning_forbidden, partner_performance_scoring_forbidden and
//    outside_talk_never_opens_scene true;
//  - solo_and_memory: only its solo (when that is an object), without entries, evaluated_slots,
//    admin_log and latest_entry, with no_accumulation true, reads_partner_online false and
//    solo_partition_redacted true; every other member (private_memory among them) is dropped.
// Each nested step applies only where the member is an object; every other member passes.
Json scrubPartnerAdultIntimacy(const Json& data);

}  // namespace velkin
