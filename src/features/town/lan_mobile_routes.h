// The LAN bridge's two sides (lan_mobile_bridge.h):
//
// Control route "/api/v05/lan-mobile" on the desktop's own server (behind its security chain;
// body cap 16,384 bytes):
//   GET   the bridge's status
//   POST  the page's CSRF header (403 FORBIDDEN_CSRF) -> the body's first JSON value, an object
//         whose `action` and `bind_addr` are texts when present (400 BAD_JSON) -> the action,
//         trimmed and lower-cased, under the bridge's mutex until the reply is written:
//           "enable"        bind address by lanBindAddress (the desktop's default unless a
//                           loopback address is asked for); 200 status, or 500 LAN_BIND_FAILED
//                           with the failure text as `reason`; already on: 200, unchanged
//           "disable"       200 status (the phone server gets at most 2 s)
//           "rotate_token"  on: 200 status (500 TOKEN_ROTATE_FAILED keeps the old token);
//                           off: 409 NOT_ENABLED "请先开启局域网手机连接"
//           other           400 INVALID_ACTION
//   other methods: 405 METHOD_NOT_ALLOWED
//
// Phone server (buildLanMobileMux), exactly three paths; the pairing token is the only guard:
//   "/mobile"             any method: the phone page (web/mobile/index.html) with the LAN address
//                         HTML-escaped, "Cache-Control: no-store"; a token from the query sets the
//                         cookie "velkin_lan_pair=<token>; Path=/; HttpOnly; SameSite=Strict";
//                         refused: 401 text/plain "未配对或口令已失效，请在电脑端重新开启床头手机连接。"
//   "/mobile/api/glance"  GET: {ok, connected (240 ms probe), living_town, inner_spark (walked,
//                         or {} when their 3 s read failed or did not answer 200 with an object),
//                         llm_calls: 0}
//   "/mobile/api/action"  POST one object (65,536 bytes): `surface` "living_town" or
//                         "inner_spark" -> that builder (400 INVALID_SURFACE otherwise; a builder's
//                         refusal with its status) -> probe (offline reply "本地生活后台暂未启动")
//                         -> post, 5 s (offline reply "本地生活后台响应超时") -> the walked answer
//                         with the day service's status
//   refused token: 401 {ok: false, error: "UNAUTHORIZED"}; wrong method: 405.
// Every JSON reply goes through writePartnerV07JSON.
#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "features/town/living_world_payload.h"
#include "server/lan_http_server.h"

#include <optional>
#include <string_view>

namespace velkin {

class Desktop;
class LanMobileBridge;
class RouteTable;

void registerLanMobileControlRoute(RouteTable& table);

// The phone server's router, its handlers bound to the bridge and the desktop.
LanRouter buildLanMobileMux(Desktop& desk, LanMobileBridge& bridge);

// What the action relay makes of one decoded body: the day service's path and its builder's
// answer (built or refused); nothing for a surface other than the two.
struct LanRelayRequest {
  std::string_view phonePath;
  V05Payload payload;
};
std::optional<LanRelayRequest> buildLanRelayRequest(const Json& body, SystemTime now);

}  // namespace velkin
