// The outing drawer's cuts of the day service's three documents of the companion's life outside
// the room down to the partner's view. Each is pure: no object in, null out; the result is a new
// object and the input is never changed; the stamps below are set whatever the day service sent.
// "Shared entries" are the object entries whose `shared` is the boolean true, each rebuilt with
// exactly the members named (null where missing) and shared true; other entries are dropped.
// Members not named here pass through to the partner-safe writer (privacy_filter.h).
#pragma once

#include "common/json.h"

namespace velkin {

// The bench and the bookshop (/api/phone/outing/bench-bookstore): stamps view "partner_default"
// and private_text_included false.
//   bench (an object): no_streak_score and no_obligation true; visits becomes its shared entries
//     {visit_id, place_id, place_name, note, visited_at} (an empty list when it is no list).
//   bookstore_window (an object): reading_completed and model_calls false; her_bookmarks becomes
//     its shared entries {book_code, title, updated_at}.
Json scrubPartnerBenchBookstore(const Json& document);

// The walks and the festival market (/api/phone/outing/routes-market): stamps view and
// private_text_included false.
//   routes (always): its shared entries {route_id, title, stops, photo_status, caption, updated_at}.
//   festival_market (an object): virtual_currency_only and does_not_debit_wallet true,
//     real_money_involved and changes_relationship false; her_wishes becomes its shared entries
//     {wish_id, stall_code, stall_title, budget_cap_jpy, updated_at}.
Json scrubPartnerRoutesMarket(const Json& document);

// The small gallery and the blueprint book (/api/phone/outing/gallery-blueprint): stamps view and
// private_text_included false.
//   gallery (an object): every object entry of exhibits is either available (status "available"
//     and excerpt_basis "delivered_share_text"): exactly exhibit_id, artifact_id, version_id,
//     version_number, title, status, excerpt_basis, excerpt, wall_caption, delivered_share_id,
//     delivered_at, curated_at; or withheld: exactly exhibit_id, status "withheld", reason_code
//     (its own when a non-empty string, else "VERSION_NOT_DELIVERED"), excerpt_basis
//     "delivered_share_text", excerpt and wall_caption null, curated_at. Then available_count,
//     withheld_count, excerpt_basis "delivered_share_text", new_share_created and
//     permission_granted false.
//   place_blueprints (an object): blueprint_only, does_not_mutate_world_topology and no_obligation
//     true; the cards pass as they came, the companion's too (the page tells them by author_side).
Json scrubPartnerGalleryBlueprint(const Json& document);

}  // namespace velkin
