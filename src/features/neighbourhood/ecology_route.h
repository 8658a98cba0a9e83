// /api/v07/v03-ecology: the partner proxy of the companion's town ecology (its own wallet, the
// partner's stipend and gift escrows, its illness and bedside care, facts from the outside world,
// the outbound gate with its quiet hours and quotas) on the v0.3/v0.4 frame.
//
//   GET   {ok: true, supported, reason_code, ecology, data}: the partner view of the document
//         (scrubPartnerV03Ecology of its data), or supported false with V03_ECOLOGY_UNAVAILABLE
//         or the day service's own code.
//   POST  one of eight partner operations, named by `op` else `action`: offer_stipend,
//         offer_item_gift, offer_sick_care, withdraw_stipend, ack_outbound_read,
//         push_external_fact, withdraw_item_gift, configure_outbound_quota. Stipends and gifts
//         carry the partner's operation_key, else "desk-stipend-<ns>", "desk-itemgift-<ns>" or
//         "desk-itemgift-wd-<ns>"; a withdrawn stipend carries only a key it was given. The 21
//         operations of the companion's own money, illness and outbound gate are refused with 403,
//         even while the day service is down. Seven refusal codes of the day service are shown as
//         sentences (the code kept in reason_code).
//
// configure_outbound_quota also moves the desktop's own quiet hours (the proactive settings) to
// the times it carries, before the day service is asked, and keeps them whatever follows: the
// desktop's reminders and the day service's outbound gate keep one quiet window. The change is one
// updateProactiveConfig, so a dismissal saved meanwhile is never lost.
#pragma once

namespace velkin {

struct V07Family;

const V07Family& ecologyFamily();

}  // namespace velkin
