// /api/v07/adult-intimacy: the partner proxy of the companion's adult-intimacy boundary (a gate
// closed by default, two-sided consent to every scene, the partner's limits, body profile and
// private space) on the inner-life frame.
//
//   GET   {ok: true, supported, reason_code, intimacy}: the partner view of the boundary
//         (scrubPartnerAdultIntimacy), or supported false with DAY_PORT_OFFLINE,
//         ADULT_INTIMACY_API_NOT_DEPLOYED, ADULT_INTIMACY_UNREACHABLE or the module's own code
//         (ADULT_INTIMACY_REFUSED when it gives none).
//   POST  one operation, named by `op` (a non-empty text) else `action`, trimmed, case kept; the
//         request is rebuilt by adult_intimacy_request.h. In this order:
//          - a top-level money-or-gift key: 403 MONETIZED_OR_GIFT_CONSENT_FORBIDDEN, whatever
//            the operation;
//          - one of the companion's own five operations: 403 SUBJECT_PRIVACY_BOUNDARY_FORBIDDEN;
//            an unknown one: 400 UNKNOWN_ADULT_INTIMACY_OP;
//          - the four set-up operations from anywhere but this computer: 403 DEPLOYER_LOCAL_ONLY;
//          - then the probe and the post; record_setback, handle_disconnect and clear_review are
//            sent once more in their older form when the day service asks for it.
//         A success carries `decision` and `safe_output` when the day service gives them as
//         texts. A refusal carries the day service's reason_code as it came beside its Chinese
//         reason, with HTTP 403 for MONEY_OR_GIFT_CANNOT_UNLOCK_CONSENT and any code that
//         holds FORBIDDEN. Nothing of these refusals reached the day service.
#pragma once

namespace velkin {

struct V07Family;

const V07Family& adultIntimacyFamily();

}  // namespace velkin
