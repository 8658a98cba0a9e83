// The town's plain /api/v05 routes: the overview, the world package bundle, buying and using
// items, and world actions with multi-hop travel. They reply with writeJSON and pass the day
// service's replies through as they came (no partner scrub).
//
//   /api/v05/overview        any method   everything the world page shows, in one request
//   /api/v05/world-package   any method   the active world package bundle
//   /api/v05/shop/buy        POST         {channel, catalog_item_id, item_name}
//   /api/v05/item/use        POST         {item_instance_id}
//   /api/v05/world/action    POST         {action, params}
//
// Bodies over 131,072 bytes, empty, not one object or with a mistyped member get 400
// {"ok": false, "error": "BAD_JSON", "reason": "BAD_JSON"}; other methods than POST 405
// {"ok": false}; a phone-API call that fails {"ok": false, "reason": <short error>,
// "http_status": <status seen, 0 for none>} with 200.
#pragma once

#include "common/json.h"
#include "living/phone_types.h"
#include "server/reply_writer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velkin {

class PartnerRouteBindings;

// Binds the five routes to their rows of the partner route table.
void registerTownRoutes(PartnerRouteBindings& bindings);

// The body cap of the town's writes.
inline constexpr std::int64_t kTownBodyCap = 131072;

// The phone reply as it came with 200, or the failure reply.
void writeTownPhoneReply(ReplyWriter& w, const PhoneReply& reply);
void writeTownBadJSON(ReplyWriter& w);

// A custom item name as the store gets it: CR, LF and NUL removed, white space runs joined into
// one blank, trimmed, at most 40 characters.
std::string cleanCustomItemName(std::string_view name);

// The per-file registrations behind registerTownRoutes.
void registerOverviewRoute(PartnerRouteBindings& bindings);
void registerShopRoutes(PartnerRouteBindings& bindings);
void registerWorldActionRoute(PartnerRouteBindings& bindings);

}  // namespace velkin
