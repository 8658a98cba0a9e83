// The inner-spark builder: how the partner answers the companion's public wishes, writes on the
// fogged window, tucks notes into book pages and sets off small object reactions
// ("/api/phone/v05/inner-spark"). The shared rules and the order of judging are in
// living_world_payload.h; keys start "op_v05is_". No text is length-limited here (the pages limit
// their inputs).
//
// Companion-only (403): "record_subject_desire", "resolve_subject_desire",
// "settle_morning_dream_pulse", "keep_or_share_dream". Actions and what is sent besides action and
// operation_key:
//   tuck_page_note            book_title, target_page (a whole number of at least 1), note_text
//                             (all required); item_kind when given; total_pages when above 0;
//                             current_page when 0 or above
//   respond_to_desire         desire_id and the answer (partner_note, else note_cn; both required),
//                             always sent as partner_note
//   sketch_window_frost       text (required); weather, humidity_hint when given; temp_c, a JSON
//                             number, as it came; window_misty when a boolean
//   advance_reading_page      book_title, new_page (at least 1; both required); total_pages when
//                             above 0
//   trigger_object_chemistry  kind (required); params, as received, when it is an object with at
//                             least one member
#pragma once

#include "features/town/living_world_payload.h"

namespace velkin {

V05Payload buildV05InnerSparkPartnerPayload(std::string_view action, const Json& body, SystemTime now);

}  // namespace velkin
