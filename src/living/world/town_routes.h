// The town's plain /api/v05 routes: the overview, the world package bundle, buying and using
// items, and world actions with multi-hop travel. They reply with writeJSON and pass the day
// service's replies through with no envelope; the partner-safe writer they are mounted through
// (partner_safe_writer.h) drops the companion's private members and subject-only entries.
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
//
// Bound beside them, with bodies of their own caps (16,384 and 32,768 bytes):
//   /api/v05/world-editor/open    POST  {open_browser?}  -> {ok, url, port} | {ok false, reason}
//   /api/v05/companion-web/open   POST  {open_browser?}  -> {ok, day_online, embedded, url|reason}
//   /api/v07/worldgen (= /api/v07/world/generate)  GET: the towns; POST {action "generate"|"switch",
//       theme|preset|template, name, slug, seed, switch_now}: generate or switch (world_switch.h);
//       replies through the partner-safe writer.
#pragma once

#include "common/json.h"
#include "living/kit/phone_types.h"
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
// The world editor and the companion's web page (world_editor_routes.cpp).
void registerWorldEditorRoutes(PartnerRouteBindings& bindings);
// Town listing, generation and switching (worldgen_routes.cpp).
void registerWorldgenRoutes(PartnerRouteBindings& bindings);

}  // namespace velkin
