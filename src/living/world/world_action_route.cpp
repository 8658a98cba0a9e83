// World actions: day_start and day_stop, one forwarded world action, the multi-hop MOVE that
// walks hop by hop (each walk settled before the next), and the POSE pivot that lets a new
// facing take effect while the pose stays.
#include "common/config_store.h"
#include "common/text.h"
#include "living/kit/op_key.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/route_registry.h"
#include "living/runtime/day_runtime.h"
#include "living/world/town_routes.h"
#include "living/world/world_travel.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <array>
#include <chrono>

namespace velkin {

namespace {

using std::chrono::milliseconds;

// Matched after trimming and upper-casing, so "move" passes. day_start and day_stop are taken out
// before this lookup and are not forwarded.
constexpr std::array<std::string_view, 8> kWorldActions = {"MOVE",  "POSE",    "REST",    "PLACE",
                                                           "TOILET", "ARRANGE", "PICK_UP", "TOGGLE_FIXTURE"};
// The order is the precedence: the first key holding a non-blank string wins, so {"location_id": "
// ", "to": "cafe"} gives "cafe".
constexpr std::array<std::string_view, 5> kDestinationKeys = {"destination_location_id", "location_id",
                                                              "destination", "place_id", "to"};
constexpr int kMaxHops = 8;

struct ActionBody {
  std::string action;
  // May hold any JSON value after decoding; handleWorldAction accepts an object or null and
  // answers bad JSON for the rest.
  Json params;
};

PhoneReply readWorld(Desktop& desk) { return desk.phone().phoneGetJSON(kWorldPath, milliseconds(4000)); }

// Each post mints its own operation key; the prefix tells a pre-hop, a hop, a pivot and a plain
// action apart.
PhoneReply postAction(Desktop& desk, std::string_view action, const Json& params, std::string_view keyPrefix,
                      milliseconds limit) {
  const Json body{{"action", action}, {"params", params}, {"operation_key", mintOpKey(keyPrefix)}};
  return desk.phone().phonePostJSON(kWorldActionsPath, body, limit);
}

// True when the exchange worked and gave a document; that document may still be a refusal with ok
// false.
bool answered(const PhoneReply& reply) { return !reply.failed() && reply.doc.has_value(); }

// Accepts true, "true" and "1"; a number 1 or "TRUE" counts as no.
bool wantsMultiHop(const Json& params) {
  const auto it = params.find("multi_hop");
  if (it == params.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  return it->is_string() && (*it == "true" || *it == "1");
}

std::string destinationOf(const Json& params) {
  for (const auto key : kDestinationKeys) {
    const auto it = params.find(key);
    if (it == params.end() || !it->is_string()) continue;
    std::string d = trimmed(it->get_ref<const std::string&>());
    if (!d.empty()) return d;
  }
  return "";
}

// data is written as null when the document has none, so the key is present either way.
void writeAlreadyHere(ReplyWriter& w, const Json& doc) {
  const auto data = doc.find("data");
  writeJSON(w, 200, Json{{"ok", true}, {"already_here", true}, {"data", data == doc.end() ? Json(nullptr) : *data}});
}

// A world read that shows a walk under way is replaced by the settled document, when there is one.
std::optional<Json> lookSettled(Desktop& desk) {
  PhoneReply read = readWorld(desk);
  if (!answered(read)) return std::nullopt;
  if (isWorldTravelInProgress(read.doc->members())) {
    // When settling yields nothing, the document that shows the walk under way is still returned,
    // so callers must not assume the world is at rest.
    if (auto settled = settleActiveWorldTravel(desk)) return settled;
  }
  return dayDocumentAsIs(std::move(*read.doc));
}

// True for leaving home from an inner area: from a bedroom area to "cafe" the walk first goes to
// home/living. From "genkan", or towards "home/kitchen", no such step is made.
bool needsPreHop(const WorldLocation& loc, const std::string& destination) {
  if (loc.place != "home" || loc.area.empty()) return false;
  if (loc.area == "living" || loc.area == "genkan" || loc.area == "home") return false;
  return destination != "home" && !startsWith(destination, "home/");
}

// Walks hop by hop; false only when eight hops ended without any reply to write.
bool runMultiHopMove(Desktop& desk, ReplyWriter& w, const std::string& destination) {
  // A failed first look is no error here: the loop below looks again on its first pass.
  if (const auto first = lookSettled(desk)) {
    const WorldLocation loc = extractWorldLocAndRoutes(*first);
    if (worldLocationMatches(loc, destination)) {
      writeAlreadyHere(w, *first);
      return true;
    }
    if (needsPreHop(loc, destination)) {
      // This reply is never shown to the user. If the step is refused or unanswered, the loop
      // still starts from wherever the next look finds the person.
      const PhoneReply pre = postAction(desk, "MOVE", Json{{"destination_location_id", "home/living"}},
                                        "desk-world-pre", milliseconds(8000));
      if (answered(pre) && isWorldTravelInProgress(pre.doc->members())) (void)settleActiveWorldTravel(desk);
    }
  }
  std::optional<Json> lastReply;
  for (int pass = 0; pass < kMaxHops; ++pass) {
    const auto look = lookSettled(desk);
    // Without a readable world the planner gets an empty location, and the hop is posted all the
    // same.
    const WorldLocation loc = look ? extractWorldLocAndRoutes(*look) : WorldLocation{};
    if (look && worldLocationMatches(loc, destination)) {
      // Arrival seen after at least one hop answers with that hop's document; already_here is kept
      // for walks that needed no hop.
      if (lastReply) {
        writeJSON(w, 200, *lastReply);
      } else {
        writeAlreadyHere(w, *look);
      }
      return true;
    }
    const std::string hop = planNextWorldHop(loc, destination);
    PhoneReply reply =
        postAction(desk, "MOVE", Json{{"destination_location_id", hop}}, "desk-world-hop", milliseconds(10000));
    // A failed post ends the walk where it stands; hops already walked are not undone.
    if (!answered(reply)) {
      writeTownPhoneReply(w, reply);
      return true;
    }
    Json current = dayDocumentAsIs(std::move(*reply.doc));
    const auto ok = current.find("ok");
    // Only a boolean false is a refusal. A reply without ok goes on to the travel and location
    // tests.
    if (ok != current.end() && ok->is_boolean() && !ok->get<bool>()) {
      writeJSON(w, 200, current);
      return true;
    }
    if (isWorldTravelInProgress(current)) {
      auto settled = settleActiveWorldTravel(desk);
      // The walk did not settle, so the hop's own reply, still showing travel, is written. Posting
      // the next hop now would overlap two walks.
      if (!settled || isWorldTravelInProgress(*settled)) {
        writeJSON(w, 200, current);
        return true;
      }
      // The settled document must replace the reply before the location test, since the reply was
      // written while the walk was still under way.
      current = std::move(*settled);
    }
    if (worldLocationMatches(extractWorldLocAndRoutes(current), destination)) {
      writeJSON(w, 200, current);
      return true;
    }
    lastReply = std::move(current);
  }
  if (!lastReply) return false;
  // Eight hops ended short of the destination; the last settled document shows how far the walk
  // came.
  writeJSON(w, 200, *lastReply);
  return true;
}

// A POSE refused with already_in_pose and a facing: a short pivot through the other pose, then
// the pose with its facing again; the user sees the second reply when it answers.
PhoneReply pivotPose(Desktop& desk, const Json& params, PhoneReply reply) {
  // Success, failure and every other refusal pass through unchanged, so an ordinary POSE costs one
  // post.
  if (!answered(reply) || jsonString(reply.doc->members(), "reason_code") != "already_in_pose") return reply;
  const auto orientation = params.find("orientation");
  const auto pose = params.find("pose");
  if (orientation == params.end() || !orientation->is_string() ||
      trimSpace(orientation->get_ref<const std::string&>()).empty())
    return reply;
  if (pose == params.end() || !pose->is_string() || pose->get_ref<const std::string&>().empty()) return reply;
  // "standing" pivots through "seated", and any other pose through "standing", so the pivot always
  // differs from the pose asked for.
  const char* pivot = *pose == "standing" ? "seated" : "standing";
  (void)postAction(desk, "POSE", Json{{"pose", pivot}}, "desk-world-piv", milliseconds(6000));
  // Sent whatever the pivot answered. If this post gets no answer, the first refusal is returned
  // instead.
  PhoneReply again = postAction(desk, "POSE", params, "desk-world-ori", milliseconds(6000));
  return answered(again) ? again : reply;
}

void handleDayStart(Desktop& desk, ReplyWriter& w) {
  const Config cfg = desk.config().current();
  desk.phone().invalidatePhoneCSRF();
  desk.dayRuntime().ensureV05Runtime(nullptr, cfg);
  // ok comes from a probe after the start attempt, not from what the runtime call returned.
  const bool ok = desk.phone().dayServiceUp(kDayProbeLimit);
  const bool online = desk.phone().dayServiceUp(kDayProbeLimit);
  writeJSON(w, 200, Json{{"ok", ok}, {"day_online", online}});
}

// ok is true whatever happened; day_online tells whether the service still answers after the stop.
void handleDayStop(Desktop& desk, ReplyWriter& w) {
  const Config cfg = desk.config().current();
  desk.phone().invalidatePhoneCSRF();
  desk.dayRuntime().stopV05Runtime(nullptr, cfg);
  writeJSON(w, 200, Json{{"ok", true}, {"day_online", desk.phone().dayServiceUp(kDayProbeLimit)}});
}

void handleWorldAction(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  ActionBody body;
  if (!decodeStrictJSONObject(w, r, kTownBodyCap, RecordFields().add("action", body.action).add("params", body.params)) ||
      !(body.params.is_null() || body.params.is_object())) {
    return writeTownBadJSON(w);
  }
  const std::string trimmedAction = trimmed(body.action);
  // Compared before upper-casing, so "DAY_START" is not recognised here and ends as an unsupported
  // action.
  if (trimmedAction == "day_start") return handleDayStart(desk, w);
  if (trimmedAction == "day_stop") return handleDayStop(desk, w);
  const std::string action = toUpperUnicode(trimmedAction);
  if (std::find(kWorldActions.begin(), kWorldActions.end(), action) == kWorldActions.end()) {
    return writeJSON(w, 200, Json{{"ok", false}, {"reason", "不支持的世界动作：" + trimmedAction}});
  }
  // given keeps multi_hop for the test below, while params loses it because the flag is not
  // forwarded.
  const Json given = body.params.is_object() ? body.params : Json::object();
  Json params = given;
  params.erase("multi_hop");
  const std::string destination = action == "MOVE" ? destinationOf(params) : "";
  // Fills in the key the world action uses: {"to": "cafe"} gains destination_location_id "cafe"
  // and keeps "to".
  if (!destination.empty() && !params.contains("destination_location_id")) {
    params["destination_location_id"] = destination;
  }
  // Only MOVE can have a destination here, so other actions ignore multi_hop. A true result means
  // the reply is already written and nothing more may be sent.
  if (!destination.empty() && wantsMultiHop(given) && runMultiHopMove(desk, w, destination)) return;
  PhoneReply reply = postAction(desk, action, params, "desk-world", milliseconds(10000));
  if (action == "POSE") reply = pivotPose(desk, params, std::move(reply));
  writeTownPhoneReply(w, reply);
}

}  // namespace

void registerWorldActionRoute(PartnerRouteBindings& bindings) {
  bindings.bind("/api/v05/world/action", handleWorldAction);
}

}  // namespace velkin
