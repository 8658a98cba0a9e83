/*
 * Turns HTTP requests about messaging channels into calls on the channel functions and writes
 * their results as JSON. A save handler checks the method, decodes the body into local variables,
 * calls its save function and leaves reply and gateway restart to writeSaved. Each request takes
 * the current configuration afresh, so handlers keep no state between calls. Health and sessions
 * read the gateway's log instead of asking the gateway.
 */
#include "conversation/channels/channel_routes.h"

#include "common/config_store.h"
#include "common/files.h"
#include "common/record_decode.h"
#include "conversation/channels/channel_log.h"
#include "conversation/channels/channels.h"
#include "conversation/gateway/supervisor.h"
#include "conversation/profile/settings_routes.h"
#include "server/desktop.h"
#include "server/request_helpers.h"
#include "server/route_table.h"

namespace velkin {

namespace {

void writeBadJSON(ReplyWriter& w) { writeJSON(w, 400, Json{{"ok", false}, {"reason", "BAD_JSON"}}); }

// {"ok":true}, restarting the gateway so that it takes the new platform settings up; or the error.
void writeSaved(Desktop& desk, ReplyWriter& w, const Status& saved) {
  // A failed save is still answered with status 200; the caller must look at "ok" and "reason".
  // The early return also means that nothing is restarted for it.
  if (!saved.ok()) return writeJSON(w, 200, Json{{"ok", false}, {"reason", saved.error()}});
  desk.sup().RestartLater();
  writeJSON(w, 200, Json{{"ok", true}});
}

std::string gatewayLog(Desktop& desk) { return joinPath(desk.appDataDir(), "gateway.log"); }

void handleChannels(Desktop& desk, const Request&, ReplyWriter& w) {
  // A failed read is answered with 200 too, its text in the "error" member.
  writeJSON(w, 200, channelsJson(ReadChannels(desk.py(), desk.config().current())));
}

void handleSaveQQ(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  bool enabled = false, markdown = false;
  std::string appID, secret;
  RecordFields body;
  body.add("enabled", enabled).add("app_id", appID).add("secret", secret).add("markdown", markdown);
  if (!decodeFirstJSONValue(w, r, kSettingsBodyCap, body)) return writeBadJSON(w);
  // An empty app id or secret passed on here keeps the stored one, so the page can save without
  // knowing the secret.
  writeSaved(desk, w, SaveQQ(desk.py(), desk.config().current(), appID, secret, enabled, markdown));
}

void handleSaveWeixin(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  bool enabled = false;
  std::string accountID;
  RecordFields body;
  body.add("enabled", enabled).add("account_id", accountID);
  if (!decodeFirstJSONValue(w, r, kSettingsBodyCap, body)) return writeBadJSON(w);
  writeSaved(desk, w, SaveWeixin(desk.py(), desk.config().current(), enabled, accountID));
}

void handleSaveTelegram(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  bool enabled = false;
  std::string token;
  RecordFields body;
  body.add("enabled", enabled).add("token", token);
  if (!decodeFirstJSONValue(w, r, kSettingsBodyCap, body)) return writeBadJSON(w);
  writeSaved(desk, w, SaveTelegram(desk.py(), desk.config().current(), enabled, token));
}

// POST is required because the call starts a new login. It has no body to decode; the returned
// token is what the client sends back to the poll route.
void handleWeixinQR(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  writeJSON(w, 200, recordJson(WeixinQRStart(desk.py(), desk.config().current())));
}

void handleWeixinPoll(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  std::string token;
  RecordFields body;
  body.add("token", token);
  // Clearing makes the query parameter below take over, whatever the failed decode left in token.
  if (!decodeFirstJSONValue(w, r, kSettingsBodyCap, body)) token.clear();  // a body that does not decode is ignored
  if (token.empty()) token = r.queryOr("token");
  // One copy serves both the poll and the save, so both work on the same profile even if the
  // configuration changes during the wait.
  const Config cfg = desk.config().current();
  const WeixinQRState state = WeixinQRPoll(desk.py(), cfg, token);
  // By the time the phase is "confirmed" the poll's script has stored the login itself; what
  // remains is to enable the platform in config.yaml under this account id.
  if (state.phase == "confirmed" && !state.accountID.empty()) {
    (void)SaveWeixin(desk.py(), cfg, true, state.accountID);
    desk.sup().RestartLater();
  }
  writeJSON(w, 200, recordJson(state));
}

void handleHealth(Desktop& desk, const Request&, ReplyWriter& w) {
  OrderedJson health = OrderedJson::object();
  // Only platforms with a deciding line get a member, so an unreadable log gives an empty object.
  for (const auto& [platform, status] : ReadChannelHealth(gatewayLog(desk))) health[platform] = recordJson(status);
  OrderedJson reply = OrderedJson::object();
  reply["health"] = std::move(health);
  writeJSON(w, 200, reply);
}

void handleSessions(Desktop& desk, const Request&, ReplyWriter& w) {
  // The channels are read just for their bindings. If that read fails the bindings are empty, and
  // the sessions found are all listed as not allowed.
  const Channels channels = ReadChannels(desk.py(), desk.config().current());
  const auto sessions = DiscoverSessions(gatewayLog(desk), channels.bindings);
  OrderedJson reply = OrderedJson::object();
  // null tells the client that the log could not be read; an empty array means that it holds no
  // sessions.
  reply["sessions"] = nullptr;
  if (sessions) {
    reply["sessions"] = OrderedJson::array();
    for (const DiscoveredSession& s : *sessions) reply["sessions"].push_back(recordJson(s));
  }
  writeJSON(w, 200, reply);
}

void handleBinding(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  std::string platform, key;
  bool remove = false;
  RecordFields body;
  body.add("platform", platform).add("key", key).add("remove", remove);
  if (!decodeFirstJSONValue(w, r, kSettingsBodyCap, body)) return writeBadJSON(w);
  // This goes through the WSL host, not the Python worker, and the result is answered here because
  // writeSaved would restart the gateway.
  const Status changed = setBinding(desk.wsl(), desk.config().current(), platform, key, remove);
  if (!changed.ok()) return writeJSON(w, 200, Json{{"ok", false}, {"reason", changed.error()}});
  writeJSON(w, 200, Json{{"ok", true}});
}

}  // namespace

// Routes whose handlers decode a body are registered with the same cap that the handlers give the
// decoder; a new one needs it in both places.
void registerChannelRoutes(RouteTable& table) {
  table.add("/api/channels", handleChannels);
  table.add("/api/channels/qq", handleSaveQQ, kSettingsBodyCap);
  table.add("/api/channels/weixin", handleSaveWeixin, kSettingsBodyCap);
  table.add("/api/channels/telegram", handleSaveTelegram, kSettingsBodyCap);
  table.add("/api/channels/weixin/qr", handleWeixinQR);
  table.add("/api/channels/weixin/poll", handleWeixinPoll, kSettingsBodyCap);
  table.add("/api/channels/health", handleHealth);
  table.add("/api/channels/sessions", handleSessions);
  table.add("/api/channels/binding", handleBinding, kSettingsBodyCap);
}

}  // namespace velkin
