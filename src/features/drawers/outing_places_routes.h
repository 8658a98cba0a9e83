// /api/v07/outing-places: the companion's life outside the room: the riverside bench and the
// bookshop window, the walks and the festival market, the small gallery and the book of new-place
// blueprints (GET, on the v07 frame), and the partner's six writes (POST). Every reply goes
// through the partner-safe writer; other methods get 405 {ok: false, reason: "METHOD_NOT_ALLOWED"}.
//
// GET: the drawer read reply, 200 with ok true, of bench_bookstore, routes_market and
// gallery_blueprint, each the scrubbed data of its document (outing_places_scrub.h), the last two
// null unless their reads count. Failure codes: "DAY_PORT_OFFLINE",
// "OUTING_PLACES_API_NOT_DEPLOYED", "OUTING_PLACES_UNREACHABLE", the first document's reason_code
// or "OUTING_PLACES_REFUSED".
//
// POST (the row's cap, 32,768 bytes), in this order:
//   body not one object, or a member of the wrong type   400 {ok: false, error: "BAD_JSON", reason: "BAD_JSON"}
//   day-service port closed (before op is looked at)     200 {ok: false, reason: "日常服务尚未启动，暂时无法保存户外互动"}
//   op none of the six                                    400 {ok: false, reason: "UNKNOWN_OUTING_OP"}
//   a failed check (outing_request.h)                     200 {ok: false, reason: the sentence}
//   posted once (4 s): 404 "当前运行环境尚未启用房间外日常接口"; no answer "保存户外互动失败，请稍后重试";
//   ok true {ok, status, data}; else the reason_code, "AUTHOR_MISMATCH" and "BLUEPRINTS_FULL" as
//   sentences (the first naming the companion by its pronoun), none "OUTING_PLACES_REJECTED".
#pragma once

namespace velkin {

class PartnerRouteBindings;

void bindOutingPlacesRoute(PartnerRouteBindings& bindings);

}  // namespace velkin
