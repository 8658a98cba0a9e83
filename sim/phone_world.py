"""The stand-in day service's town: the world, world actions and walks, the shop, the store, the
inventory and the other documents of the world page's overview.

  GET  /api/phone/world            the world view; a walk that is due arrives first
  POST /api/phone/world/actions    {action, params, operation_key}: MOVE, POSE, REST, PLACE,
                                   TOILET, ARRANGE, PICK_UP, TOGGLE_FIXTURE
  GET  /api/phone/wallet, /shop, /store, /inventory, /today/timeline, /today/arrangements
       (the works, /notes, /projects, /reading and /album: sim/phone_works.py; /memory:
       sim/phone_memory.py)
  POST /api/phone/purchases        {catalog_item_id, operation_key}        (the shop delivers)
  POST /api/phone/store/purchases  {catalog_item_id, operation_key, item_name}  (at the store only)
  POST /api/phone/items/use        {item_instance_id, operation_key}

Place, area, pose, hands and walks live in the world home's files, kept through the backend's own
travel and timeline modules (sim/backend/root/components/world/scripts), the ones the desktop's
settling snippet uses: the world home is one-day/instance.json's environment TAVIK_WORLD_HOME,
else <day root>/one-day/world-home. The town is the day root's world-package (else the built-in
package). A walk to another place takes one minute, so within a test only settling makes it
arrive; a move to an area of the current place is instant. The view names the town
(town_name, the package's world.json name), the place the companion is at (location.label_cn and name) and
the town's clock (clock.local_time in the town's zone, hhmm, period_cn); where the companion is
and its pose are the one world's (sim/world_state.py), so a walk shows as travel and a walking
pose here as everywhere.

Scenario settings:
  world_start     {"place_id", "area_id", "pose"}: where the companion is before the first read
  world_routes    {place_id: [route] or null}: the route offered for a place (null: none);
                  without it a place's route is the shortest walk, without the starting place
  refuse_moves_to [place_id, ...]: a MOVE there is refused with ROUTE_BLOCKED
  world_needs     {"hunger", "thirst"}: the need levels of the world's body (default mild, none)
  world_body      members laid over the world's body, e.g. {"sleeping": true} for a companion
                  asleep, or {"posture_cn", "hand_summary", "wearing_summary"}

The world view lists the room's objects at home (objects.here: a bed, a fixed window seat, a jar,
a lamp and a clock the package calls a fixture), names the place (place_name, from the town's
topology) and the body's posture (its pose) and what its hands hold (hand_summary: the hands
joined with "、", else a cup of tea). The inventory starts with three things kept at home
(usable_kind FURNISH: a desk lamp, a wind chime from a "shop_slot:" catalog id and a tea cup named
by a raw id); purchases join them.
"""

import os
import threading
import uuid
from collections import deque
from datetime import datetime, timedelta, timezone

import world_clock
import world_state
from stand_in import json_reply, write_json

BUILT_IN_PACKAGE = os.path.join(world_state.BUILT_IN_ROOT, "examples", "worlds")
travel = world_state.travel
import world_timeline  # noqa: E402 (the backend's timeline module, on the path world_state gives)

WALK_SECONDS = 60
DEFAULT_HAND_SUMMARY = "一杯温热的麦茶"  # what the body holds while its hands list is empty
# What stands in the companion's room besides the furniture the town's package lists: a bed and a
# window seat that are fixed, a jar known by its id alone and a lamp with a name.
# The harbour clock is furniture only by the built-in package's word (its category "fixture").
HOME_OBJECTS = [
    {"object_id": "home_bed_main", "name": "床"},
    {"object_id": "window_seat", "name": "窗边座", "fixed": True},
    {"object_id": "seashell_jar"},
    {"object_id": "tide_lamp", "name": "潮汐小夜灯"},
    {"object_id": "harbor_clock", "name": "港口挂钟"},
]
# What the companion owns before its first purchase, all kept at home rather than used up: the
# desk's lamp (furniture by its id), a wind chime bought from a shop slot, and a cup whose name is
# a raw id.
START_INVENTORY = [
    {"item_instance_id": "it-desk-lamp", "object_id": "home_desk_lamp", "name": "书桌台灯", "usable_kind": "FURNISH"},
    {"item_instance_id": "it-wind-chime", "catalog_item_id": "shop_slot:3", "name": "贝壳风铃", "remaining_uses": 1,
     "usable_kind": "FURNISH"},
    {"item_instance_id": "it-tea-cup", "catalog_item_id": "warm_tea_cup", "name": "item_42", "usable_kind": "FURNISH"},
]
_lock = threading.Lock()  # one request at a time changes the town's files


def install_world(day_root, package):
    """init's part: the package (a built-in package's name, or a package folder) copied to
    <day root>/world-package, and one-day's instance file naming the world home. Returns the
    package's id and its copy's folder."""
    src = package if os.path.isabs(package) else os.path.join(BUILT_IN_PACKAGE, package)
    dst = os.path.join(day_root, "world-package")
    os.makedirs(dst, mode=0o700, exist_ok=True)
    if os.path.isdir(src):
        for name in os.listdir(src):
            if not os.path.isfile(os.path.join(src, name)):
                continue
            with open(os.path.join(src, name), "rb") as f:
                data = f.read()
            with open(os.path.join(dst, name), "wb") as f:
                f.write(data)
    world = world_state.read_json(os.path.join(dst, "world.json"), {})
    world_id = str(world.get("world_id") or os.path.basename(os.path.normpath(package)))
    home = os.path.join(day_root, "one-day", "world-home")
    os.makedirs(home, mode=0o700, exist_ok=True)
    os.makedirs(os.path.join(day_root, "run"), mode=0o700, exist_ok=True)
    write_json(os.path.join(day_root, "one-day", "instance.json"), {
        "world_package_dir": dst,
        "environment": {"TAVIK_WORLD_HOME": home},
    }, indent=2)
    return world_id, dst


def name_reading(day_root, artifact_id):
    """one-day's instance file names the bound reading too, as the backend's reading bind does."""
    path = os.path.join(day_root, "one-day", "instance.json")
    doc = world_state.read_json(path, {})
    doc["reading_artifact_id"] = artifact_id
    env = doc.get("env") if isinstance(doc.get("env"), dict) else {}
    env["TAVIK_LIFE_READING_ARTIFACT_ID"] = artifact_id
    doc["env"] = env
    write_json(path, doc, indent=2)


def _now():
    return datetime.now(timezone.utc)


def _ok(data, status="applied"):
    return json_reply({"ok": True, "status": status, "data": data})


def _refuse(code, reason):
    return json_reply({"ok": False, "reason_code": code, "reason": reason})


class Town:
    """The town's actions on the world (sim/world_state.py reads it)."""

    def __init__(self, service, day_root):
        self.service = service
        self.world_of = world_state.World(service, day_root)

    # ---- where things are ----
    def home(self):
        return self.world_of.home()

    def package_file(self, name, fallback):
        return self.world_of.package_file(name, fallback)

    def settings(self):
        return self.service.settings()

    def places(self):
        return self.world_of.places()

    def neighbours(self):
        graph = {}
        for edge in self.package_file("topology.json", {}).get("edges", []):
            graph.setdefault(edge["from"], []).append(edge["to"])
            graph.setdefault(edge["to"], []).append(edge["from"])
        return graph

    def shortest_route(self, start, goal):
        graph, seen, queue = self.neighbours(), {start: None}, deque([start])
        while queue:
            here = queue.popleft()
            if here == goal:
                break
            for nxt in graph.get(here, []):
                if nxt not in seen:
                    seen[nxt] = here
                    queue.append(nxt)
        if goal not in seen:
            return [goal]
        route, here = [], goal
        while here is not None and here != start:
            route.append(here)
            here = seen[here]
        return list(reversed(route))

    # ---- the world state ----
    def world(self):
        return self.world_of.body_state()

    def save_world(self, state):
        state["revision"] = int(state.get("revision") or 0) + 1
        travel._save(travel.world_state_path(self.home()), state)

    def active_travel(self):
        return self.world_of.active_travel()

    def view(self):
        position = self.world_of.position()  # first: it settles a walk whose time is up
        world = self.world()
        here = world["place_id"]
        routes = self.settings().get("world_routes") or {}
        places = []
        for loc in self.places():
            pid = loc.get("location_id")
            entry = {"location_id": pid, "name": loc.get("name", ""), "kind": loc.get("kind", "")}
            if pid in routes:
                if routes[pid] is not None:
                    entry["route"] = routes[pid]
            elif pid != here:
                entry["route"] = self.shortest_route(here, pid)
            places.append(entry)
        walk = position["walk"]
        here_name = next((p["name"] for p in places if p["location_id"] == here and p["name"]), "")
        hands = world.get("hands", [])
        pose = position["pose"]
        body = {"pose": pose, "orientation": world.get("orientation", ""),
                "needs": self.settings().get("world_needs") or {"hunger": "mild", "thirst": "none"},
                "posture": pose,
                "hand_summary": "、".join(str(h) for h in hands) if hands else DEFAULT_HAND_SUMMARY}
        body.update(self.settings().get("world_body") or {})
        now = world_clock.now()
        return {
            "town_name": self.world_of.town_name(),
            "clock": {"local_time": world_clock.stamp(now), "hhmm": now.strftime("%H:%M"),
                      "period_cn": world_clock.period_cn(now.hour), "timezone": world_clock.ZONE_NAME},
            "location": dict({"place_id": here, "area_id": world.get("area_id", "")},
                             **({"label_cn": here_name, "name": here_name} if here_name else {})),
            "place_name": here_name,
            "pose": pose, "orientation": world.get("orientation", ""),
            "hands": hands,
            "body": body,
            "travel": {"active": True, "status": "in_progress", "travel_id": walk["travel_id"], "to": walk["to"]}
            if walk else {"active": False, "status": "inactive"},
            "destinations": {"places": places},
            "objects": {"here": HOME_OBJECTS if here.startswith("home") and not walk else []},
        }

    # ---- actions ----
    def move(self, params):
        dest = str(params.get("destination_location_id") or "").strip()
        place, _, area = dest.partition("/")
        known = {loc.get("location_id") for loc in self.places()}
        if place not in known:
            return _refuse("UNKNOWN_DESTINATION", "no such place")
        if place in (self.settings().get("refuse_moves_to") or []):
            return _refuse("ROUTE_BLOCKED", "the way there is closed")
        if self.world_of.walk():
            return _refuse("TRAVEL_IN_PROGRESS", "still walking")
        world = self.world()
        if place == world["place_id"]:
            world["area_id"] = area or world.get("area_id", "")
            self.save_world(world)
            return _ok(self.view())
        self.start_walk(world["place_id"], place, area)
        return _ok(self.view())

    def start_walk(self, origin, place, area):
        home = self.home()
        travel_id = uuid.uuid4().hex[:12]
        start = _now()
        arrival = start + timedelta(seconds=WALK_SECONDS)
        with travel._world_lock(travel.world_state_path(home)):
            with travel._lock(travel.state_path(home)):
                state = travel._load(travel.state_path(home))
                state.setdefault("travels", []).append({
                    "travel_id": travel_id, "status": travel.TRAVEL_STATUS_IN_PROGRESS, "from": origin,
                    "to": place, "to_area": area, "route_duration_seconds": WALK_SECONDS,
                    "started_at": travel._timestamp(start, "started_at"),
                    "expected_arrival_at": travel._timestamp(arrival, "expected_arrival_at")})
                state["revision"] = int(state.get("revision") or 0) + 1
                travel._save(travel.state_path(home), state)
        store = world_timeline.WorldTimelineStore(travel.timeline_path(home))
        timeline = store.load()
        timeline["processes"].append({"process_id": travel._timeline_process_id(travel_id), "kind": "travel",
                                      "starts_at": travel._timestamp(start, "starts_at"),
                                      "expected_end_at": travel._timestamp(arrival, "expected_end_at")})
        store.save(timeline, expected_revision=int(timeline["revision"]) + 1)

    def pose(self, params):
        world = self.world()
        pose = str(params.get("pose") or "")
        if pose and pose == world.get("pose"):
            return _refuse("already_in_pose", "already in that pose")
        if pose:
            world["pose"] = pose
        if isinstance(params.get("orientation"), str):
            world["orientation"] = params["orientation"]
        self.save_world(world)
        return _ok(self.view())

    def hands(self, params, pick):
        world = self.world()
        item = str(params.get("object_id") or params.get("item_id") or "")
        hands = [h for h in world.get("hands", []) if h != item]
        world["hands"] = hands + [item] if pick and item else hands
        self.save_world(world)
        return _ok(self.view())

    # ---- shop and items ----
    def wallet_state(self):
        """The wallet file (sim/world_wallet.py) with the inventory and the operations done."""
        wallet = self.world_of.wallet()
        return wallet, wallet.read({"inventory": START_INVENTORY, "operations": {}})

    def catalog(self, channel):
        items = self.package_file("content.json", {}).get("catalog", [])
        return [i for i in items if isinstance(i, dict) and i.get("channel") == channel]

    def purchase(self, body, channel):
        store, wallet = self.wallet_state()
        key = str(body.get("operation_key") or "")
        if key and key in wallet["operations"]:
            return json_reply({"ok": True, "status": "already_applied", "data": wallet["operations"][key]})
        if channel == "store" and self.world()["place_id"] != "store":
            return _refuse("STORE_LOCATION_REQUIRED", "the companion is not at the store")
        wanted = str(body.get("catalog_item_id") or "")
        item = next((i for i in self.catalog(channel) if i["catalog_item_id"] == wanted), None)
        if item is None:
            return _refuse("UNKNOWN_CATALOG_ITEM", "no such item")
        if wallet["balance"] < item["price"]:
            return _refuse("INSUFFICIENT_FUNDS", "not enough money")
        owned = {"item_instance_id": "it-" + uuid.uuid4().hex[:10], "catalog_item_id": wanted,
                 "name": body.get("item_name") or item["name"]}
        store.book(wallet, "PURCHASE", owned["name"], -item["price"])
        wallet["inventory"].append(owned)
        result = {"item": owned, "balance": wallet["balance"]}
        if key:
            wallet["operations"][key] = result
        store.save(wallet)
        return _ok(result)

    def use_item(self, body):
        store, wallet = self.wallet_state()
        wanted = str(body.get("item_instance_id") or "")
        item = next((i for i in wallet["inventory"] if i["item_instance_id"] == wanted), None)
        if item is None:
            return _refuse("ITEM_NOT_FOUND", "no such item")
        wallet["inventory"] = [i for i in wallet["inventory"] if i is not item]
        store.save(wallet)
        return _ok({"used": item, "inventory": wallet["inventory"]})


def routes(service, day_root):
    town = Town(service, day_root)

    def locked(fn):
        def run(request):
            with _lock:
                return fn(request)
        return run

    def world(request):
        return json_reply({"ok": True, "data": town.view()})

    def actions(request):
        body = request.json
        action = str(body.get("action") or "")
        params = body.get("params") if isinstance(body.get("params"), dict) else {}
        if action == "MOVE":
            return town.move(params)
        if action == "POSE":
            return town.pose(params)
        if action in ("PICK_UP", "PLACE"):
            return town.hands(params, action == "PICK_UP")
        if action in ("REST", "TOILET", "ARRANGE", "TOGGLE_FIXTURE"):
            return _ok(dict(town.view(), last_action=action))
        return _refuse("UNKNOWN_ACTION", "unknown world action")

    def document(build):
        return lambda request: json_reply({"ok": True, "data": build()})

    def wallet():
        doc = town.wallet_state()[1]
        return {"balance": doc["balance"], "currency": doc["currency"], "gift_balance": doc["gift_balance"],
                "transactions": doc["ledger"]}

    def timeline():
        return world_timeline.WorldTimelineStore(travel.timeline_path(town.home())).load()

    table = {
        ("GET", "/api/phone/world"): world,
        ("POST", "/api/phone/world/actions"): actions,
        ("GET", "/api/phone/wallet"): document(wallet),
        ("GET", "/api/phone/shop"): document(lambda: {"items": town.catalog("shop")}),
        ("GET", "/api/phone/store"): document(lambda: {"items": town.catalog("store"), "location_id": "store"}),
        ("GET", "/api/phone/inventory"): document(lambda: {"items": town.wallet_state()[1]["inventory"]}),
        ("GET", "/api/phone/today/timeline"): document(timeline),
        ("GET", "/api/phone/today/arrangements"): document(lambda: {"arrangements": []}),
        ("POST", "/api/phone/purchases"): lambda request: town.purchase(request.json, "shop"),
        ("POST", "/api/phone/store/purchases"): lambda request: town.purchase(request.json, "store"),
        ("POST", "/api/phone/items/use"): lambda request: town.use_item(request.json),
    }
    return {key: locked(fn) for key, fn in table.items()}
