/*
 * Connects the bridge to HTTP on both sides. On the desktop, the control route turns a decoded
 * action into calls on the bridge while holding its mutex, and answers with a fresh status. On the
 * phone, each handler asks checkAuth first and then serves the page, reads two documents from the
 * day service, or relays one action to it. Day service documents pass through v05DeepSanitize
 * before they reach the phone.
 */
#include "features/town/lan_mobile_routes.h"

#include "common/json.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "common/xml_writer.h"
#include "features/town/inner_spark_payload.h"
#include "features/town/lan_addresses.h"
#include "features/town/lan_mobile_bridge.h"
#include "features/town/living_town_payload.h"
#include "features/town/living_world_privacy.h"
#include "features/town/living_world_routes.h"
#include "living/kit/partner_refusal.h"
#include "living/kit/partner_safe_writer.h"
#include "living/kit/route_registry.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/proxy_kit.h"
#include "server/desktop.h"
#include "server/embedded_assets.h"
#include "server/request_helpers.h"
#include "server/route_table.h"

#include <chrono>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr auto kGlanceReadLimit = 3s;
constexpr auto kRelayPostLimit = 5s;
constexpr std::string_view kAddressMark = "__VELKIN_LAN_ADDR__";
constexpr std::string_view kRefusedPageText = "未配对或口令已失效，请在电脑端重新开启床头手机连接。";

void writeError(ReplyWriter& w, int status, std::string_view error) {
  writePartnerRefusal(w, PartnerRefusal{.status = status, .error = std::string(error)});
}

void writeError(ReplyWriter& w, int status, std::string_view error, std::string_view reason) {
  writePartnerRefusal(w, PartnerRefusal{.status = status, .reason = std::string(reason), .error = std::string(error)});
}

const Json& methodRefusal() {
  static const Json body{{"ok", false}, {"error", "METHOD_NOT_ALLOWED"}};
  return body;
}

// ---- control route ----

struct ControlBody {
  std::string action;
  std::string bindAddr;
};

void answerControlAction(Desktop& desk, LanMobileBridge& bridge, ReplyWriter& w, const ControlBody& body) {
  const std::string action = toLowerUnicode(trimmed(body.action));
  // Held until the reply is written, so the status sent matches the action just done and two
  // control requests cannot interleave.
  const LanMobileBridge::Lock held = bridge.lock();
  if (action == "enable") {
    const std::string bind = lanBindAddress(body.bindAddr, bridge.defaultBindAddr());
    // The router is built on each "enable", even when the bridge is already on and drops it.
    // Building it only captures references and takes no lock, which matters because the mutex is
    // already held here.
    if (Status on = bridge.enableLocked(held, bind, buildLanMobileMux(desk, bridge)); !on.ok()) {
      return writeError(w, 500, "LAN_BIND_FAILED", on.error());
    }
  } else if (action == "disable") {
    bridge.disableLocked(held);
  } else if (action == "rotate_token") {
    // Checked here because rotateTokenLocked does not look at the enabled flag and would give a
    // switched-off bridge a token.
    if (!bridge.enabledLocked(held)) return writeError(w, 409, "NOT_ENABLED", "请先开启局域网手机连接");
    if (Status renewed = bridge.rotateTokenLocked(held); !renewed.ok()) {
      return writeError(w, 500, "TOKEN_ROTATE_FAILED", renewed.error());
    }
  } else {
    return writeError(w, 400, "INVALID_ACTION");
  }
  writePartnerV07JSON(w, 200, bridge.statusSnapshotLocked(held));
}

void handleV05LanMobileControl(Desktop& desk, const Request& r, ReplyWriter& w) {
  LanMobileBridge& bridge = desk.feature<LanMobileBridge>();
  if (!requireMethod(r, w, {"GET", "POST"}, methodRefusal())) return;
  if (r.method == "GET") {
    const LanMobileBridge::Lock held = bridge.lock();
    return writePartnerV07JSON(w, 200, bridge.statusSnapshotLocked(held));
  }
  // Comes before the body is decoded, so a refused request never reaches the bridge's state.
  if (!v05CarriesPageToken(desk, r)) return writeError(w, 403, "FORBIDDEN_CSRF", "FORBIDDEN_CSRF");
  // Both texts start empty. An empty action ends as INVALID_ACTION, and an empty bind address
  // makes lanBindAddress return the default.
  ControlBody body;
  RecordFields fields;
  fields.add("action", body.action).add("bind_addr", body.bindAddr);
  if (!decodeFirstJSONValue(w, r, r.bodyCap, fields)) {
    return writeError(w, 400, "BAD_JSON");
  }
  answerControlAction(desk, bridge, w, body);
}

// ---- phone server ----

void servePhonePage(LanMobileBridge& bridge, const Request& r, ReplyWriter& w) {
  const LanAuth auth = bridge.checkAuth(r);
  if (!auth.authorised) {
    w.setHeader("Content-Type", "text/plain; charset=utf-8");
    return w.send(401, std::string(kRefusedPageText));
  }
  if (auth.fromQuery) {
    // The cookie lets the page's later requests authenticate without the token in their URL. This
    // is a second hold of the mutex after checkAuth, so the bridge may have been switched off in
    // between; the token is then empty and no cookie is set.
    if (const std::string token = bridge.currentToken(); !token.empty()) {
      w.setHeader("Set-Cookie", std::string(kLanPairCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
    }
  }
  std::string page(findEmbeddedAsset("mobile", "index.html").value_or(""));
  // Only the first mark is replaced, so the page can show the address in one place.
  if (const auto at = page.find(kAddressMark); at != std::string::npos) {
    page.replace(at, kAddressMark.size(), escapeXmlAttribute(bridge.lanAddress()));
  }
  w.setHeader("Content-Type", "text/html; charset=utf-8");
  w.setHeader("Cache-Control", "no-store");
  w.send(200, std::move(page));
}

// The walked document of one read, or {} when it failed or did not answer 200 with an object.
Json glanceDocument(Desktop& desk, std::string_view phonePath) {
  const PhoneReply got = desk.phone().phoneGetJSON(std::string(phonePath), kGlanceReadLimit);
  // Every kind of failure becomes an empty object, so one failed read does not spoil the other
  // half of the glance. The document pointer is tested before it is followed.
  if (got.failed() || got.status != 200 || !got.doc || !got.doc->members().is_object()) return Json::object();
  return v05DeepSanitize(got.doc->members());
}

void serveGlance(Desktop& desk, LanMobileBridge& bridge, const Request& r, ReplyWriter& w) {
  // The token is checked before the method, so an unpaired phone gets 401 whatever method it used.
  if (!bridge.checkAuth(r).authorised) return writeError(w, 401, "UNAUTHORIZED");
  if (!requireMethod(r, w, {"GET"}, methodRefusal())) return;
  Json reply{{"ok", true},
             {"connected", desk.phone().dayServiceUp(kDayProbeLimit)},
             {"living_town", Json::object()},
             {"inner_spark", Json::object()},
             {"llm_calls", 0}};
  if (desk.phone().dayServiceUp(kDayProbeLimit)) {
    // The reads run one after the other, each with its own 3 s limit, so a slow day service can
    // hold this reply for about 6 s.
    reply["living_town"] = glanceDocument(desk, kV05LivingTownPath);
    reply["inner_spark"] = glanceDocument(desk, kV05InnerSparkPath);
  }
  writePartnerV07JSON(w, 200, std::move(reply));
}

struct RelaySurface {
  std::string_view name;
  std::string_view phonePath;
  V05PayloadBuilder build;
};

// One row ties a surface name to its day service path and its builder. A further surface needs
// only a row here, since the relay finds both through findSurface.
constexpr RelaySurface kSurfaces[] = {
    {"living_town", kV05LivingTownPath, buildV05LivingTownPartnerPayload},
    {"inner_spark", kV05InnerSparkPath, buildV05InnerSparkPartnerPayload},
};

const RelaySurface* findSurface(std::string_view name) {
  for (const RelaySurface& s : kSurfaces) {
    // The pointer is to a constant table that lives as long as the program, so callers may keep
    // it.
    if (s.name == name) return &s;
  }
  return nullptr;
}

void relayAction(Desktop& desk, LanMobileBridge& bridge, const Request& r, ReplyWriter& w) {
  if (!bridge.checkAuth(r).authorised) return writeError(w, 401, "UNAUTHORIZED");
  if (!requireMethod(r, w, {"POST"}, methodRefusal())) return;
  Json body;
  if (!decodeJSONObjectBody(w, r, r.bodyCap, false, &body)) return writeError(w, 400, "BAD_JSON");
  const auto relayed = buildLanRelayRequest(body, std::chrono::system_clock::now());
  if (!relayed) return writeError(w, 400, "INVALID_SURFACE");
  const V05Payload& built = relayed->payload;
  // A builder's refusal is answered before the probe, so a bad action gets its own error even
  // while the day service is down.
  if (built.refused()) return writePartnerRefusal(w, *built.refusal);
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return writeV05LivingWorldOffline(w, "本地生活后台暂未启动");
  const PhoneReply answer = desk.phone().phonePostJSON(std::string(relayed->phonePath), built.upstream, kRelayPostLimit);
  // Only a failed call or an answer that is not an object counts as offline. An error status with
  // an object body, such as a 409, passes on to the phone with that status.
  if (answer.failed() || !answer.doc || !answer.doc->members().is_object()) {
    return writeV05LivingWorldOffline(w, "本地生活后台响应超时");
  }
  writePartnerV07JSON(w, answer.status, v05DeepSanitize(answer.doc->members()));
}

}  // namespace

std::optional<LanRelayRequest> buildLanRelayRequest(const Json& body, SystemTime now) {
  // Names are trimmed but compared with case: " inner_spark " matches, "Inner_Spark" gives
  // nullopt.
  const RelaySurface* surface = findSurface(trimmed(v05Str(body, {"surface"})));
  if (!surface) return std::nullopt;
  // The builder gets the whole body, with surface and action still in it. Its refusal is returned
  // inside the payload, so a caller must test refused() before using upstream.
  return LanRelayRequest{surface->phonePath, surface->build(trimmed(v05Str(body, {"action"})), body, now)};
}

void registerLanMobileControlRoute(RouteTable& table) {
  mountPartnerSideRoute(table, "/api/v05/lan-mobile", handleV05LanMobileControl);
}

LanRouter buildLanMobileMux(Desktop& desk, LanMobileBridge& bridge) {
  // The handlers hold references, so the desktop and the bridge must outlive any server given this
  // router. The page handler is added as it is, while the two JSON handlers are wrapped by
  // partnerSafeLanHandler.
  LanRouter router;
  router.emplace("/mobile", [&bridge](const Request& r, ReplyWriter& w) { servePhonePage(bridge, r, w); });
  router.emplace("/mobile/api/glance", partnerSafeLanHandler([&desk, &bridge](const Request& r, ReplyWriter& w) {
                   serveGlance(desk, bridge, r, w);
                 }));
  router.emplace("/mobile/api/action", partnerSafeLanHandler([&desk, &bridge](const Request& r, ReplyWriter& w) {
                   relayAction(desk, bridge, r, w);
                 }));
  return router;
}

}  // namespace velkin
