// /api/v09/world-commitments: the partner's window onto the town's commitments and corner shops
// (the shops' catalogue with new arrivals and events, the neighbours, venue notices, reservations
// and appointments) over "/api/phone/v09/world-commitments", with the common flow of
// agency_route.h, and what the partner may do there. The town's own scheduling steps are not among them.
//
//   place_partner_reservation        title_cn | item_name_cn | title, venue_id, npc_id, item_id,
//                                    source_ref, hold_until_at, commitment_id, arrival_due_at |
//                                    due_at, arrival_in_hours (0.01 to 720), hold_hours (1 to 720),
//                                    weather_sensitive, current_weather | weather, catalog_item_spec
//   propose_shared_appointment       title_cn | title, window_start_at | start_at, window_end_at |
//                                    end_at, venue_id, npc_id, source_ref, indoor_fallback_venue_id,
//                                    commitment_id, weather_sensitive, current_weather | weather
//   operator_generate_shop_arrivals  store_id, generation_mode ("offline" or "llm": the backend's
//                                    language model, with the longer time limit), trigger_reason,
//                                    force_cooldown_bypass, world_context (11 keys allowed)
#pragma once

#include <string_view>

#include "features/town/agency_route.h"

namespace velkin {

const AgencyRoute& v09WorldCommitmentsRoute();

// The keys a restock's world_context may hold (lower case).
bool v09IsWorldContextKey(std::string_view key);

}  // namespace velkin
