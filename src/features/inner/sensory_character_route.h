// /api/v07/sensory-character and /api/v07/character-pack (one handler, nothing tells the two
// apart): the partner proxy of the companion's character pack and of the partner's sensory notes,
// with the desktop's identity following an applied pack. The frame's sentences and probe
// (living/kit/v07_frame.h), but a GET document of its own and the raw body read first.
//
//   GET   {ok: true, supported, reason_code, local_identity, character_pack, sensory_field, and
//         when supported data (= character_pack)}. local_identity is the identity file's always.
//         Failures: DAY_PORT_OFFLINE, SENSORY_CHARACTER_API_NOT_DEPLOYED (404),
//         SENSORY_CHARACTER_UNREACHABLE, the pack read's own reason_code or
//         CHARACTER_PACK_REFUSED; character_pack and sensory_field null, no data. A failed
//         sensory read only nulls sensory_field.
//   POST  in this order:
//          - more than the route's cap (262,144 bytes): 400 BAD_JSON;
//          - a body that parses as an object goes to the pack transfer first (pack_transfer.h);
//          - probe: 200 {ok: false, reason: the offline sentence};
//          - the character request (character_request.h): 400 BAD_JSON when it does not decode,
//            400 UNKNOWN_SENSORY_CHARACTER_OP for an unknown operation, 200 with the check's
//            sentence when a check fails;
//          - post (4 s); a pack request refused with a code holding SEED_SIBLINGS,
//            UNKNOWN_FIELD or INVALID_FIELDS is sent once more without seed_siblings;
//          - 404: the not-deployed sentence; no usable answer: the failed sentence; ok true:
//            {ok, status, data} with data the partner's view when it is an object, and after a
//            pack operation the identity sync (pack_identity_sync.h), which may add `identity`;
//            a refusal: {ok: false, reason} from the reason map, without reason_code.
//   other methods: 405 {ok: false, reason: "METHOD_NOT_ALLOWED"}.
#pragma once

#include "server/reply_writer.h"
#include "server/request.h"

#include <string_view>

namespace velkin {

class Desktop;

inline constexpr std::string_view kSensoryCharacterPattern = "/api/v07/sensory-character";

void handleV07SensoryCharacter(Desktop& desk, const Request& r, ReplyWriter& w);

}  // namespace velkin
