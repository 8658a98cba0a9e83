// The home-craft builder: the shared home's patina and repair log, arrangement proposals, moving
// cartons, postcards, and the signal that the user crumpled a draft ("/api/phone/v05/home-craft").
// The shared rules and the order of judging are in living_world_payload.h; keys start
// "op_v05hc_". No action is the companion's alone. Zones, event kinds and decisions are compared
// exactly after trimming (case kept). Actions and what is sent besides action and operation_key:
//   log_object_patina_or_repair     object_id (1-80 bytes), event_kind (an event kind), note_cn
//                                   (1-160 characters)
//   propose_arrangement_change      object_id (1-80 bytes), target_zone (a zone), reason_cn (1-140)
//   resolve_arrangement_compromise  proposal_id (1-80 bytes), decision; note_cn (at most 140) when
//                                   given; then compromise_zone when given, a zone with any decision
//   pack_moving_carton              origin_town_cn (1-40), items: 1-12 objects, each checked in
//                                   order, sent as exactly {label_cn (1-40), keepsake_note_cn (at
//                                   most 140, "" when not given)}
//   unpack_carton_item              carton_id, item_id (1-80 bytes each), target_zone (a zone);
//                                   settle_note_cn (at most 140) when given
//   mint_parallel_postcard          greeting_cn (1-120); sender_label_cn, town_name_cn (at most 30
//                                   each) when given
//   import_parallel_postcard        png_base64 cleaned (a leading "data:image/png;base64," of any
//                                   case cut, every blank, tab, CR and LF removed), then 1 to
//                                   368,640 bytes; from_friend_note_cn (at most 120) when given
//   signal_crumpled_draft           only disposal_kind ("wastebasket" or "winter_hearth"), after
//                                   the raw-text guard over the whole body: the draft's text never
//                                   leaves the desktop
#pragma once

#include "features/town/living_world_payload.h"

#include <array>
#include <string>

namespace velkin {

inline constexpr std::array<std::string_view, 5> kV05HomeZones = {"desk", "window_sill", "bedside", "hearth_table",
                                                                  "entryway_shelf"};
inline constexpr std::size_t kV05PostcardMaxBytes = 368640;  // base64 text, after cleaning

V05Payload buildV05HomeCraftPartnerPayload(std::string_view action, const Json& body, SystemTime now);

// The postcard image as it is checked and sent (see import_parallel_postcard above).
std::string v05CleanPostcardBase64(std::string_view trimmedText);

}  // namespace velkin
