/*
 * Serves the proactive reminders route and binds the outreach handlers to their paths. A GET
 * evaluates the current status; a POST is decoded into one request record, whose normalised action
 * picks the acknowledgement, the test ping or the settings update. Settings change through
 * changeSettings, whose result settingsReply turns into the answer. The local change comes before
 * the upstream calls, so a day service that is down cannot hold back a dismissal or a new quiet
 * time.
 */
#include "features/outreach/outreach_routes.h"

#include "common/clock.h"
#include "common/config_store.h"
#include "common/text.h"
#include "conversation/profile/proactive_config.h"
#include "features/outreach/outbox_ack.h"
#include "features/outreach/presence_routes.h"
#include "features/outreach/proactive_status.h"
#include "features/outreach/room_display.h"
#include "features/outreach/v07_pick.h"
#include "living/kit/partner_route_table.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/route_registry.h"
#include "living/kit/subject_identity.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <tuple>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPattern = "/api/v07/proactive";
// Bounds one upstream POST, not the whole request. The longest chain, ack_delivered and then the
// ecology by record_id and by outbound_id, can take 3 × 1500 = 4500 ms besides the probe.
constexpr auto kUpstreamLimit = 1500ms;
constexpr auto kWorldLimit = 900ms;
constexpr std::string_view kDefaultPlace = "屋里窗边";
constexpr std::string_view kEcologyPrefix = "eco:";


PhoneReply postUpstream(Desktop& desk, std::string_view path, const Json& body) {
  return desk.phone().phonePostJSON(std::string(path), body, kUpstreamLimit);
}

// ---- the acknowledgement chain ----

struct OutboundAck {
  PhoneReply standing;
  std::vector<std::string> steps;
};

PhoneReply postOutboundAck(Desktop& desk, const OutboxAckTarget& target, const std::string& action,
                           const ProactiveRequest& body) {
  // The operation key is built from the action and the item id, so the two steps of a read pass
  // different inputs for one item. A receipt id that is blank after trimming is left out.
  Json ack{{"action", action},
           {"item_id", target.itemID},
           {"item_kind", target.itemKind},
           {"operation_key", buildUnifiedOutboxOpKey(action, target.itemID)}};
  if (const std::string receipt = trimmed(body.transportReceiptID); !receipt.empty()) {
    ack["transport_receipt_id"] = receipt;
  }
  return postUpstream(desk, kOutboundAckPath, ack);
}

// Stricter than the HTTP status: a 200 whose document says ok: false fails too, which sends
// ackEcologyRead to its second try. Without a boolean ok, the status and transport alone decide.
bool ecologyAnswerFailed(const PhoneReply& answer) {
  if (answer.status == 0 || answer.transport != TransportFailure::none || answer.status >= 400) return true;
  const Json* ok = answer.doc ? jsonMember(answer.doc->members(), "ok") : nullptr;
  return ok && ok->is_boolean() && !ok->get<bool>();
}

// The ecology's read acknowledgement of one of its records: by record_id, then by outbound_id
// when that failed. The last answer.
PhoneReply ackEcologyRead(Desktop& desk, const std::string& recordID) {
  PhoneReply answer =
      postUpstream(desk, kV03EcologyPath, Json{{"action", "ack_outbound_read"}, {"record_id", recordID}});
  if (!ecologyAnswerFailed(answer)) return answer;
  return postUpstream(desk, kV03EcologyPath, Json{{"action", "ack_outbound_read"}, {"outbound_id", recordID}});
}

// A 404 with no code of its own: the day service has no such outbound record.
bool bareNotFound(const PhoneReply& answer) {
  // A 404 with a non-empty reason_code or error_code is not bare, so acknowledgeOutbound still
  // goes on to ack_read; a 404 with no document is bare.
  if (answer.status != 404 || answer.transport != TransportFailure::none) return false;
  return !answer.doc || v07PickStr(answer.doc->members(), {"reason_code", "error_code"}).empty();
}

// Trimming and upper-casing come first, so " read " matches READ. An empty or unknown status
// counts as not seen and leads to an ack_delivered.
bool seenDelivered(std::string_view status) {
  const std::string upper = toUpperUnicode(trimSpace(status));
  return upper == "DELIVERED" || upper == "SENT_PENDING_ACK" || upper == "READ";
}

// Runs the steps an action needs and keeps the one answer that speaks for them. For ack_read with
// an empty status, ack_delivered goes first; if it gives 200 and ack_read then gives 500, the
// earlier 200 stands and steps lists both.
OutboundAck acknowledgeOutbound(Desktop& desk, const OutboxAckTarget& target, const std::string& action,
                                const ProactiveRequest& body) {
  if (action == "claim" || action == "ack_delivered") {
    return {postOutboundAck(desk, target, action, body), {action}};
  }
  OutboundAck ack;
  std::optional<PhoneReply> delivered;
  if (!seenDelivered(body.status)) {
    ack.steps.push_back("ack_delivered");
    delivered = postOutboundAck(desk, target, "ack_delivered", body);
    // The chain ends here without an ack_read, so steps holds just ack_delivered while the
    // standing answer is the ecology's.
    if (bareNotFound(*delivered) && target.itemKind == kOutreachKind) {
      ack.standing = ackEcologyRead(desk, target.itemID);
      return ack;
    }
  }
  ack.steps.push_back("ack_read");
  ack.standing = postOutboundAck(desk, target, "ack_read", body);
  const bool readFailed = ack.standing.status == 0 || ack.standing.status != 200;
  if (readFailed && delivered && delivered->status == 200) ack.standing = std::move(*delivered);
  return ack;
}

// ---- the flows ----

bool isAckAction(std::string_view action) {
  // An action missing from this list falls through to the settings update, so a new
  // acknowledgement must be added here, and in dismisses too if it is to store ids.
  return action == "dismiss" || action == "ack" || action == "ack_read" || action == "claim" ||
         action == "ack_delivered";
}
bool dismisses(std::string_view action) { return action == "dismiss" || action == "ack" || action == "ack_read"; }

// {ok: true, config}, or the refusal of a settings write that did not happen.
Json settingsReply(Desktop& desk, const ProactiveConfig& changed, bool written) {
  if (written) return Json{{"ok", true}, {"config", proactiveConfigJson(changed)}};
  return Json{{"ok", false},
              {"error", "SETTINGS_WRITE_FAILED"},
              {"reason", "SETTINGS_WRITE_FAILED"},
              {"config", proactiveConfigJson(loadProactiveConfig(desk.appDataDir()))}};
}

// Applies the change under the store's lock; the settings as changed (before the store cuts the
// dismissed ids) and whether they were written.
std::pair<ProactiveConfig, bool> changeSettings(Desktop& desk, const std::function<void(ProactiveConfig&)>& change) {
  ProactiveConfig changed;
  const ProactiveConfigUpdate update = updateProactiveConfig(desk.appDataDir(), [&](ProactiveConfig& cfg) {
    change(cfg);
    changed = cfg;
  });
  // The quiet times are taken from what the update returned, so the reply and the mirrored quota
  // carry the store's values; the other fields stay as the callback left them.
  changed.quietStart = update.config.quietStart;
  changed.quietEnd = update.config.quietEnd;
  return {std::move(changed), update.written};
}

// Works in three stages: settings, upstream, reply. For claim and ack_delivered the settings are
// just loaded and written keeps its initial true, so the reply is ok: true although nothing was
// saved.
void serveAcknowledgement(Desktop& desk, ReplyWriter& w, const std::string& action, const ProactiveRequest& body) {
  const OutboxAckTarget target = resolveOutboxAckTarget(body);
  ProactiveConfig config;
  bool written = true;
  if (dismisses(action)) {
    const std::vector<std::string> candidates = outboxDismissalCandidates(target);
    std::tie(config, written) = changeSettings(desk, [&candidates](ProactiveConfig& cfg) {
      // An id already in the list is skipped, so dismissing the same ping twice does not make the
      // list grow.
      for (const std::string& id : candidates) {
        if (std::find(cfg.dismissedIDs.begin(), cfg.dismissedIDs.end(), id) == cfg.dismissedIDs.end()) {
          cfg.dismissedIDs.push_back(id);
        }
      }
    });
  } else {
    config = loadProactiveConfig(desk.appDataDir());
  }

  std::optional<Json> outboundAck;
  bool portAnswered = false;
  if (target.hasOutboundItem() && desk.phone().dayServiceUp(kDayProbeLimit)) {
    portAnswered = true;
    const OutboundAck ack = acknowledgeOutbound(desk, target, action, body);
    outboundAck = outboundAckJson(target, action, ack.standing, ack.steps);
  }
  // Reached when there is no outbound item or the port did not answer, so this never follows
  // acknowledgeOutbound. "eco:42" loses its four-character prefix and gives record 42; "eco:"
  // followed by blanks gives an empty id and no call. The answer is dropped.
  if (!portAnswered) {
    const auto ecoRecord = startsWith(target.pingID, kEcologyPrefix)
                               ? trimmed(std::string_view(target.pingID).substr(kEcologyPrefix.size()))
                               : std::string();
    if (!ecoRecord.empty() && desk.phone().dayServiceUp(kDayProbeLimit)) (void)ackEcologyRead(desk, ecoRecord);
  }

  Json reply = settingsReply(desk, config, written);
  if (outboundAck) reply["outbound_ack"] = std::move(*outboundAck);
  writePartnerV07JSON(w, 200, std::move(reply));
}

// Each failed step ends in the default place, so the caller gets a name to put in its sentences.
// The flat place fields are searched only when the document has no location object.
std::string companionPlace(Desktop& desk) {
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return std::string(kDefaultPlace);
  const PhoneReply world = desk.phone().phoneGetJSON(kWorldPath, kWorldLimit);
  if (world.failed() || !world.doc) return std::string(kDefaultPlace);
  const Json& doc = v07WorkingDocument(world.doc->members());
  const Json* location = jsonObject(doc, "location");
  const std::string place = location ? v07PickStr(*location, {"name", "label", "place_name", "title"})
                                     : v07PickStr(doc, {"place_name", "location_name", "current_place_name"});
  return place.empty() ? std::string(kDefaultPlace) : place;
}

void serveTestPing(Desktop& desk, ReplyWriter& w) {
  const std::string place = companionPlace(desk);
  const SubjectIdentity subject = desk.identity().readSubjectIdentity();
  const SystemTime now = std::chrono::system_clock::now();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  Json ping{{"id", "test-" + std::to_string(seconds)},
            {"kind", "test_ping"},
            {"title", subjectDisplayNameOf(subject) + "刚在" + place + "停下手头的事"},
            {"body", "刚在" + place + "歇了一会儿，泡了杯热茶放在桌上。你手头忙完的话，来陪" + subjectPronounOf(subject) +
                         "聊两句？"},
            {"at", rfc3339UTC(now)},
            {"reply_prompt", "我刚忙完，今天在" + place + "过得怎么样？"}};
  writePartnerV07JSON(w, 200,
                      Json{{"ok", true},
                           {"config", proactiveConfigJson(loadProactiveConfig(desk.appDataDir()))},
                           {"pending_ping", std::move(ping)}});
}

void serveSettingsUpdate(Desktop& desk, ReplyWriter& w, const ProactiveRequest& body) {
  const bool startGiven = !trimSpace(body.quietStart).empty();
  const bool endGiven = !trimSpace(body.quietEnd).empty();
  const auto [config, written] = changeSettings(desk, [&](ProactiveConfig& cfg) {
    if (body.enabled) cfg.enabled = *body.enabled;
    if (startGiven) cfg.quietStart = normalizeHHMM(body.quietStart, cfg.quietStart);
    if (endGiven) cfg.quietEnd = normalizeHHMM(body.quietEnd, cfg.quietEnd);
  });
  // Both times are sent even when one was given: with only quiet_end in the body, the quota still
  // gets the whole window. A change of enabled alone makes no call.
  if ((startGiven || endGiven) && desk.phone().dayServiceUp(kDayProbeLimit)) {
    (void)postUpstream(desk, kV03EcologyPath,
                       Json{{"action", "configure_outbound_quota"},
                            {"quiet_start_hhmm", config.quietStart},
                            {"quiet_end_hhmm", config.quietEnd}});
  }
  writePartnerV07JSON(w, 200, settingsReply(desk, config, written));
}

}  // namespace

void handleV07Proactive(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET", "POST"}, MethodRefusal::withError, "仅支持 GET 或 POST 请求")) return;
  if (r.method == "GET") {
    return writePartnerV07JSON(w, 200, evaluateProactiveStatusWithTimeout(desk, kProactiveCallLimit));
  }
  ProactiveRequest body;
  RecordFields fields;
  // The fields must be bound to body before decoding, since the decoder is handed fields while the
  // flows read body.
  bindFields(fields, body);
  const auto cap = static_cast<std::int64_t>(partnerRouteBodyCap(kPattern));
  if (!decodeJSONObjectBody(w, r, cap, false, fields)) {
    return writePartnerV07JSON(w, 400, Json{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}});
  }
  const std::string action = toLowerUnicode(trimSpace(body.action));
  if (action == "test_ping") return serveTestPing(desk, w);
  if (isAckAction(action)) return serveAcknowledgement(desk, w, action, body);
  serveSettingsUpdate(desk, w, body);
}

void registerOutreachRoutes(PartnerRouteBindings& bindings) {
  bindings.bind(kPattern, handleV07Proactive);
  bindings.bind("/api/v07/talk-presence", handleV07TalkPresence);
  bindings.bind("/api/v07/day-story", handleV07DayStory);
  bindings.bind("/api/v07/room-display", handleV07RoomDisplay);
}

}  // namespace velkin
