// /api/v07/stance-containment: the partner proxy of the shared desk (copresence, dishes,
// containers and their items, the companion's stances) on the inner-life frame.
//
//   GET   {ok: true, supported, reason_code, containment}: the partner view of the module
//         (scrubPartnerStanceContainment), or supported false with DAY_PORT_OFFLINE,
//         STANCE_CONTAINMENT_API_NOT_DEPLOYED, STANCE_CONTAINMENT_UNREACHABLE or the module's own
//         code (STANCE_CONTAINMENT_REFUSED when it gives none).
//   POST  first the two number checks of every body (declared_minutes 1-1440, portions 1-24:
//         present and not null, a finite JSON number in range; 400 BAD_MINUTES or BAD_PORTIONS);
//         then one of fifteen partner operations named by `op` else `action` (dishes,
//         copresence, containers, room impressions and stance sources), or the 403 of the
//         fourteen the companion does with its own hands. Placing an item that the day service
//         refuses with a code holding ACTION, UNKNOWN or INVALID moves the container to the study
//         desk instead (older day services know no placing); that success carries fallback
//         "partner_move_container", so the page can say what happened.
#pragma once

namespace velkin {

struct V07Family;

const V07Family& stanceContainmentFamily();

}  // namespace velkin
