// /api/v07/long-companionship: what grows over a long time together, in three day-service
// documents: the first room with its plant sketch links and the book of shared habits, the shared
// gifts with the two-layer memory lantern, and the resume hub. Every reply goes through the
// partner-safe writer; other methods get 405 {ok: false, reason: "METHOD_NOT_ALLOWED"}. The route
// keeps no state.
//
// GET ?layer=then_only|with_later_context (longterm_request.h), in this order:
//   a layer that names neither        400 {ok: false, reason: "INVALID_LANTERN_LAYER"}, before the probe
//   day-service port closed           200 {ok, supported false, reason_code "DAY_PORT_OFFLINE", layer, the three null}
//   first-room-habits (3 s): 404 "LONGTERM_API_NOT_DEPLOYED"; no document "LONGTERM_UNREACHABLE";
//   ok not true: its reason_code, else "LONGTERM_REFUSED" (all as above)
//   success                           200 {ok, supported true, reason_code null, layer, first_room_habits,
//                                          gifts_lantern, resume_hub}
// The gifts and lantern are read with the layer form-encoded (?layer=...), the resume hub after
// them; each of the two counts only with status 200, ok true and a data object, else it is null.
// Every read reply, failures included, repeats the layer asked for.
//
// POST (the row's cap, 32,768 bytes), in this order:
//   day-service port closed (the body is not read)     200 {ok: false, reason: "日常服务尚未启动，暂时无法保存长久相处互动"}
//   body not one object, or a member of the wrong type 400 {ok: false, error: "BAD_JSON", reason: "BAD_JSON"}
//   op none of the four                                 400 {ok: false, reason: "UNKNOWN_LONGTERM_OP"}
//   a failed check (longterm_request.h)                 200 {ok: false, reason: the sentence}
//   posted once (4 s): 404 "当前运行环境尚未启用长久相处接口"; no answer "保存长久相处互动失败，请稍后重试";
//   ok true {ok, status, data}; else the reason_code, five of them as sentences (AUTHOR_MISMATCH
//   naming the companion by its pronoun), none "LONGTERM_COMPANIONSHIP_REJECTED".
#pragma once

namespace velkin {

class PartnerRouteBindings;

void bindLongCompanionshipRoute(PartnerRouteBindings& bindings);

}  // namespace velkin
