/*
 * Reads the current location, the reachable places and any walk under way from the day service's
 * world document, and can cut such a walk short. The reading functions work on the JSON alone and
 * take missing or wrongly typed members as empty; planNextWorldHop then works from what
 * extractWorldLocAndRoutes gathered. settleActiveWorldTravel is the one with effects: an embedded
 * Python script moves the walk's times into the past, then the document is polled until
 * isWorldTravelInProgress no longer sees a walk.
 */
#include "living/world/world_travel.h"

#include "common/config_store.h"
#include "common/text.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "platform/py_worker.h"
#include "server/desktop.h"

#include <chrono>
#include <thread>

namespace velkin {

namespace {

using std::chrono::milliseconds;

// The document may wrap its content in "data" or be the content itself. The result refers into the
// document and must not outlive it.
const Json& worldView(const Json& doc) {
  const auto data = doc.find("data");
  return data != doc.end() && data->is_object() ? *data : doc;
}

std::string memberText(const Json& object, std::string_view key) {
  if (!object.is_object()) return "";
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// Only a JSON true counts; 1 or "true" does not.
bool isTrue(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

bool statusIs(const Json& object, std::initializer_list<std::string_view> statuses) {
  const std::string status = toLowerUnicode(memberText(object, "status"));
  for (const auto s : statuses) {
    if (status == s) return true;
  }
  return false;
}

bool travelShowsWalk(const Json& doc) {
  if (!doc.is_object()) return false;
  const auto travel = doc.find("travel");
  if (travel == doc.end() || !travel->is_object()) return false;
  return isTrue(*travel, "active") || isTrue(*travel, "in_progress") ||
         statusIs(*travel, {"in_progress", "moving", "traveling"});
}

// Takes destinations.places when it has entries; an empty list there does not hide the top-level
// places. Entries that are no objects are skipped.
std::vector<ReachablePlace> reachablePlaces(const Json& view) {
  const Json* list = nullptr;
  const auto destinations = view.find("destinations");
  if (destinations != view.end() && destinations->is_object()) {
    const auto places = destinations->find("places");
    if (places != destinations->end() && places->is_array() && !places->empty()) list = &*places;
  }
  if (list == nullptr) {
    const auto places = view.find("places");
    if (places != view.end() && places->is_array()) list = &*places;
  }
  std::vector<ReachablePlace> out;
  if (list == nullptr) return out;
  for (const Json& place : *list) {
    if (!place.is_object()) continue;
    std::string id = memberText(place, "location_id");
    // Here place_id only stands in for a missing location_id; for the current location,
    // extractWorldLocAndRoutes prefers them the other way round.
    if (id.empty()) id = memberText(place, "place_id");
    const auto route = place.find("route");
    // A missing route becomes null, which planNextWorldHop treats like an empty one.
    out.push_back({std::move(id), route == place.end() ? Json(nullptr) : *route});
  }
  return out;
}

// A route element as a hop: its trimmed text, or "" when it is no text or blank.
std::string hopAt(const Json& route, std::size_t i) {
  if (route.size() <= i || !route[i].is_string()) return "";
  return trimmed(route[i].get_ref<const std::string&>());
}

}  // namespace

WorldLocation extractWorldLocAndRoutes(const Json& doc) {
  WorldLocation loc;
  if (!doc.is_object()) return loc;
  const Json& view = worldView(doc);
  const auto location = view.find("location");
  if (location != view.end() && location->is_object()) {
    std::string place = memberText(*location, "place_id");
    if (place.empty()) place = memberText(*location, "location_id");
    // Trimmed because route hops are trimmed too, and planNextWorldHop compares the two for
    // equality.
    loc.place = trimmed(place);
    loc.area = trimmed(memberText(*location, "area_id"));
  }
  loc.places = reachablePlaces(view);
  return loc;
}

// Looks at both levels instead of going through worldView: the document's own status and travel,
// then the travel inside "data". The status "moving" counts only within a travel object.
bool isWorldTravelInProgress(const Json& doc) {
  if (!doc.is_object()) return false;
  if (statusIs(doc, {"in_progress", "traveling"}) || travelShowsWalk(doc)) return true;
  const auto data = doc.find("data");
  return data != doc.end() && travelShowsWalk(*data);
}

// With place "cafe" and area "counter", both "cafe" and "cafe/counter" match, but "cafe/terrace"
// does not.
bool worldLocationMatches(const WorldLocation& loc, std::string_view destination) {
  if (destination == loc.place) return true;
  return !loc.area.empty() && destination == loc.place + "/" + loc.area;
}

// A route may or may not begin with the current place. At "home" on the way to "cafe", the route
// ["home", "square", "cafe"] gives "square", and so does ["square", "cafe"]. Only the first entry
// with the destination's id is consulted. A destination that is not listed, or whose route is
// empty or starts with a blank hop, comes back unchanged.
std::string planNextWorldHop(const WorldLocation& loc, const std::string& destination) {
  for (const ReachablePlace& place : loc.places) {
    if (place.id != destination) continue;
    if (!place.route.is_array() || place.route.empty()) return destination;
    const std::string first = hopAt(place.route, 0);
    if (first.empty()) return destination;
    const std::string second = hopAt(place.route, 1);
    return first == loc.place && !second.empty() ? second : first;
  }
  return destination;
}

// Gives nullopt when either root is blank or no read brought a document. Otherwise it gives the
// first document without a walk or, if the walk outlasts the attempts, the last one read, so a
// returned document can still show a walk.
std::optional<Json> settleActiveWorldTravel(Desktop& desk) {
  const Config cfg = desk.config().current();
  if (trimSpace(cfg.dayRoot).empty() || trimSpace(cfg.root).empty()) return std::nullopt;
  // The script's outcome is ignored, because the reads below show whether the walk has ended.
  const Json input{{"root", cfg.root}, {"day_root", cfg.dayRoot}};
  (void)pyExec(desk.py(), pyScriptWithInput(kSettleWorldTravelSnippet, input), SnippetKind::write, milliseconds(6000),
               cfg);
  std::optional<Json> last;
  // Each unfinished round ends with 85 ms of waiting, so the pauses add up to at most 14 x 85 =
  // 1190 ms, on top of the time the reads take.
  for (int attempt = 0; attempt < 14; ++attempt) {
    PhoneReply read = desk.phone().phoneGetJSON(kWorldPath, milliseconds(4000));
    if (!read.failed() && read.doc) {
      if (!isWorldTravelInProgress(read.doc->members())) return dayDocumentAsIs(std::move(*read.doc));
      // Kept so that a failed read in a later round does not lose the document.
      last = dayDocumentAsIs(std::move(*read.doc));
    }
    std::this_thread::sleep_for(milliseconds(85));
  }
  return last;
}

// Changes only the first travel in progress. Its status stays, but its times move so that arrival
// lies two seconds back and the start one route duration earlier: with 30 seconds at 12:00:00,
// arrival becomes 11:59:58 and the start 11:59:28. The state file is rewritten under the world
// lock and, inside it, the state lock. The timeline follows under a lock of its own and is best
// effort: its errors are swallowed, as the travel has been saved by then. Without an instance file
// or a state file nothing is changed and "settled" is false.
const std::string_view kSettleWorldTravelSnippet = R"PY(
import base64, json, os, sys
from datetime import datetime, timedelta, timezone


def _settle():
    inp = json.loads(base64.b64decode("__VELKIN_B64__").decode("utf-8"))
    root = str(inp.get("root") or "")
    day_root = str(inp.get("day_root") or "")
    instance_path = os.path.join(day_root, "one-day", "instance.json")
    if not os.path.isfile(instance_path):
        return {"ok": True, "settled": False}
    for path in (os.path.join(root, "components", "world", "scripts"), os.path.join(root, "components"), root):
        if path in sys.path:
            sys.path.remove(path)
        sys.path.insert(0, path)
    import world_travel_delivery as travel_mod
    import world_timeline as timeline_mod
    with open(instance_path, encoding="utf-8") as f:
        instance = json.load(f)
    environment = instance.get("environment") if isinstance(instance, dict) else None
    env = {str(k): str(v) for k, v in environment.items()} if isinstance(environment, dict) else {}
    home = env.get("TAVIK_WORLD_HOME") or env.get("RIDIRI_HOME") or os.path.join(day_root, "one-day", "world-home")
    state_file = travel_mod.state_path(home)
    world_file = travel_mod.world_state_path(home)
    if not os.path.exists(state_file):
        return {"ok": True, "settled": False}
    changed_id = None
    start = arrival = None
    with travel_mod._world_lock(world_file):
        with travel_mod._lock(state_file):
            state = travel_mod._load(state_file, env)
            travels = state.get("travels") or []
            for travel in travels:
                if not isinstance(travel, dict) or travel.get("status") != travel_mod.TRAVEL_STATUS_IN_PROGRESS:
                    continue
                duration = max(1, int(travel.get("route_duration_seconds") or 30))
                arrival = datetime.now(timezone.utc) - timedelta(seconds=2)
                start = arrival - timedelta(seconds=duration)
                travel["started_at"] = travel_mod._timestamp(start, "started_at")
                travel["expected_arrival_at"] = travel_mod._timestamp(arrival, "expected_arrival_at")
                changed_id = str(travel.get("travel_id") or "")
                break
            if changed_id is not None:
                state["revision"] = int(state.get("revision") or 1) + 1
                state["travels"] = travels
                travel_mod._save(state_file, state, env)
    if changed_id is not None:
        try:
            timeline_file = travel_mod.timeline_path(home)
            fcntl = getattr(travel_mod, "fcntl", None)
            if os.path.exists(timeline_file) and fcntl is not None:
                with open(timeline_file + ".travel.lock", "a+") as lock:
                    fcntl.flock(lock.fileno(), fcntl.LOCK_EX)
                    try:
                        store = timeline_mod.WorldTimelineStore(timeline_file)
                        doc = store.load()
                        process_id = travel_mod._timeline_process_id(changed_id)
                        moved = False
                        for process in doc.get("processes") or []:
                            if isinstance(process, dict) and process.get("process_id") == process_id:
                                process["starts_at"] = travel_mod._timestamp(start, "starts_at")
                                process["expected_end_at"] = travel_mod._timestamp(arrival, "expected_end_at")
                                moved = True
                        if moved:
                            doc["revision"] = int(doc.get("revision") or 0) + 1
                            store.save(doc, expected_revision=doc["revision"])
                    finally:
                        fcntl.flock(lock.fileno(), fcntl.LOCK_UN)
        except Exception:
            pass
    return {"ok": True, "settled": changed_id is not None, "travel_id": changed_id or ""}


print(json.dumps(_settle()))
)PY";

}  // namespace velkin
