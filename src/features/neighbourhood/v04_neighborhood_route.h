// /api/v07/v04-neighborhood: the partner proxy of the companion's street and yard (the local
// weather and season, the cloth line and potted plants, the shared tool shelf, roadblocks, the
// public notice board, the café's resident) on the v0.3/v0.4 frame.
//
//   GET   {ok: true, supported: true, neighborhood, data}: the partner view of the document
//         (scrubPartnerV04Neighborhood of its data, or of the whole answer when data is no
//         object), or {ok: true, supported: false, neighborhood: null, reason_code}
//         with V04_NEIGHBORHOOD_UNAVAILABLE or the day service's own code.
//   POST  one of seven partner operations, named by `op` else `action`: set_roadblock,
//         set_local_weather, shared_shelf_loan, post_public_notice, water_or_move_plant,
//         hang_or_collect_cloth, interact_cafe_resident. Each carries the partner's
//         operation_key, else "desk-v04nb-<op>-<ns>". The companion's private inscriptions, place
//         booklet and journeys (cut_paper, inscribe_card, start_journey, advance_journey,
//         write_place_booklet) are refused with 403, even while the day service is down.
//         interact_cafe_resident refuses a body naming a partner-forbidden member before its
//         notes. A success without a data object gives neighborhood and data null.
#pragma once

namespace velkin {

struct V07Family;

const V07Family& v04NeighborhoodFamily();

}  // namespace velkin
