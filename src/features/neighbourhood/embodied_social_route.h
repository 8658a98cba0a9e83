// /api/v07/v03-embodied-social: the partner proxy of the companion's embodied social life (where
// the partner is in the home, the two hands and gentle contact, the kitchen, lent and suggested
// items, the desk lamp, the neighbours and the habits picked up from them) on the v0.3/v0.4 frame.
//
//   GET   {ok: true, supported, reason_code, embodied_social, data}: the partner view of the
//         document (scrubPartnerV03EmbodiedSocial of its data), or supported false with
//         V03_EMBODIED_SOCIAL_UNAVAILABLE or the day service's own code.
//   POST  one of nine partner operations, named by `op` else `action`: lend_item, wash_dishes,
//         restock_pantry, release_contact, respond_contact, propose_contact, suggest_item_use,
//         preview_lamp_move, set_partner_presence; none carries an operation key. The 19
//         operations of the companion's cooking, hands, contact decisions, diary and habits are
//         refused with 403, even while the day service is down. The day service's refusals pass
//         as they came. respond_contact is sent once more with its decision in capitals when the
//         day service refuses the decision, or without the proposal when it refuses the fields;
//         set_partner_presence once more with the mode alone when it refuses the fields.
#pragma once

namespace velkin {

struct V07Family;

const V07Family& embodiedSocialFamily();

}  // namespace velkin
