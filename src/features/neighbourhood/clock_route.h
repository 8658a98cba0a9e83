// /api/v07/v03-clock: the read-only partner proxy of the companion's clock (the day service's
// three-clock projection, the pool of fleeting thoughts that evaporate, idle moments, slow
// variables such as a coat drying).
//
//   GET   {ok: true, supported, reason_code, clock, data}: the partner view of the document
//         (scrubPartnerV03Clock of its data), or supported false with V03_CLOCK_UNAVAILABLE or
//         the day service's own code.
//   POST  always 403 SUBJECT_CLOCK_AUTONOMY_FORBIDDEN with the sentence naming the companion:
//         the body is not read and the day service is not asked.
#pragma once

namespace velkin {

struct V07Family;

const V07Family& clockFamily();

}  // namespace velkin
