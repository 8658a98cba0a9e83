// The memory routes: what the companion keeps of its life and of the user, and the user's say
// over it.
//
//   /api/v05/memory/insights  any     ?query= (else ?q=): a 160 ms probe of the day service, then
//                                     its memory, decisions, claims and experiences documents (5 s
//                                     each, only while it answers) beside the engine's store dump
//                                     (10 s), all side by side; always 200 {ok: true, day_online,
//                                     memory?, decisions?, claims?, experiences?, consolidated?,
//                                     m1_episodes?, m2_understandings?}, a key only when its read
//                                     gave a JSON object
//   /api/v05/memory/enable    POST    any body within 16,384 bytes (empty too), unread: a post
//                                     of only a fresh "desk-mem-en" operation key
//   /api/v05/claims/observe   POST    the same, with a "desk-claim-obs" key
//   /api/v05/memory/control   POST    {action, event_id, text}: the engine's own memory control
//                                     (memory_snippets.h), no day-service call; refusals and
//                                     failures are 200 {ok: false, reason}
#pragma once

namespace velkin {

class PartnerRouteBindings;

void registerMemoryRoutes(PartnerRouteBindings& bindings);

}  // namespace velkin
