#!/usr/bin/python3
"""The stand-in's one world: every module of the stand-in day service reads the town, the clock,
the weather, the companion's place and pose, the wallet, the works and the model from here, so
that all of them tell the same story at the same moment.

  town      the name, the time zone and the places: the day root's town package (the built-in
            sim/backend/root/examples/worlds/wuting, 雾汀, has 17 places)
  clock     now is the machine's now in the town's zone (UTC+8); the part of the day, the solar
            term and the season follow the date (sim/world_clock.py); the scenario setting
            "world_date" pins the date the calendar reads (tests of a season's words)
  weather   one weather: the season's, or the one the partner set through the street's
            set_local_weather (kept in the world home's local-weather.json), or the one the
            scenario setting "world_weather" pins (a code, e.g. "drizzle"; "world_season" pins
            the season the same way); its words are sim/world_weather.py's
  position  where the companion is and how it holds itself: the world home's files, which the
            town (sim/phone_world.py) keeps through the backend's travel module; a walk under
            way (a MOVE, or the scenario setting "stage_walk": true for a walk from home to the
            seawall) puts it on the way for every module
  wallet    one wallet in yen (sim/world_wallet.py)
  works     the works, the reading and the workbench's materials (sim/world_works.py)
  model     the chat model of the backend profile's config.yaml (the one the desktop's settings
            edit), found through the laid-out root; without one, the stand-in's own
  lived_in  the scenario setting "v03_town": true (make run's demo world, sim/layout --lived-in):
            the town has lived a while, with the lived-in documents, works in the works pages and
            the reading bound; without it the documents are the neutral ones

The companion starts at home in the bedroom, seated at the desk (the scenario setting
"world_start" puts it elsewhere).

  world_state.py [--day-root DIR] [--scenario FILE] [--root DIR]
      prints the world as the day service tells it now, as one JSON object (for the tests); with
      --root the model of the profile that laid-out root names
"""

import argparse
import json
import os
import sys
from datetime import date, datetime, timezone

SIM = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source tree clean of caches
if SIM not in sys.path:
    sys.path.insert(0, SIM)
import world_clock  # noqa: E402
import world_wallet  # noqa: E402
import world_weather  # noqa: E402
import world_works  # noqa: E402
from stand_in import read_json_object, write_json  # noqa: E402

BUILT_IN_ROOT = os.path.join(SIM, "backend", "root")
BUILT_IN_PACKAGE = os.path.join(BUILT_IN_ROOT, "examples", "worlds", "wuting")
sys.path.insert(0, os.path.join(BUILT_IN_ROOT, "components", "world", "scripts"))
import world_travel_delivery as travel  # noqa: E402

LIVED_IN = "v03_town"
WALK_SETTING = "stage_walk"
WEATHER_SETTING = "world_weather"  # a weather code the scenario pins (tests of particular words)
SEASON_SETTING = "world_season"  # a season the scenario pins
DATE_SETTING = "world_date"  # the date the scenario pins for the calendar
START = {"place_id": "home", "area_id": "bedroom", "pose": "seated"}
# The walk the "stage_walk" setting stands for: from home to the seawall, a third of the way.
SEAWALL_WALK = {"from": "home", "to": "seawall", "progress_pct": 35, "travel_id": "walk-seawall"}
WALKING_POSE = "transitioning"
WEATHER_FILE = "local-weather.json"
# The stand-in's own model, when no profile is found.
STAND_IN_MODEL = {"model_name": "stand-in-model", "provider": "stand-in", "base_url": "", "configured": True}
PROFILE_POINTER = "stand-in-profile.json"  # in a laid-out root: {"profile": <the profile folder>}


def read_json(path, fallback):
    """The JSON a file holds when it is of fallback's type, else fallback."""
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
    except (OSError, ValueError):
        return fallback
    return doc if isinstance(doc, type(fallback)) else fallback


class NoService:
    """The settings of a world read outside the service: a scenario file's, or none."""

    def __init__(self, scenario_path=None):
        self.scenario_path = scenario_path

    def settings(self):
        doc = read_json_object(self.scenario_path) if self.scenario_path else {}
        return {k: v for k, v in doc.items() if k != "rules"}


class World:
    """The world of one day root (or of a bare state folder, whose world home lies inside it)."""

    def __init__(self, service, day_root):
        self.service = service
        self.day_root = day_root

    def settings(self):
        return self.service.settings()

    def lived_in(self):
        return self.settings().get(LIVED_IN) is True

    # ---- the town ----

    def package_file(self, name, fallback):
        for folder in (os.path.join(self.day_root, "world-package"), BUILT_IN_PACKAGE):
            path = os.path.join(folder, name)
            if os.path.exists(path):
                return read_json(path, fallback)
        return fallback

    def town_name(self):
        return str(self.package_file("world.json", {}).get("name") or "")

    def places(self):
        return [loc for loc in self.package_file("topology.json", {}).get("locations", []) if isinstance(loc, dict)]

    def place(self, place_id):
        return next((p for p in self.places() if p.get("location_id") == place_id), None)

    def place_name(self, place_id):
        return str((self.place(place_id) or {}).get("name") or place_id)

    def area_name(self, place_id, area_id):
        areas = (self.place(place_id) or {}).get("areas") or []
        return str(next((a.get("name") for a in areas if isinstance(a, dict) and a.get("area_id") == area_id), "") or "")

    # ---- the calendar and the weather ----

    def today(self):
        """The town's date: today, or the day the scenario setting "world_date" pins
        ("YYYY-MM-DD"; tests of a season's words)."""
        pinned = self.settings().get(DATE_SETTING)
        try:
            return date.fromisoformat(pinned) if isinstance(pinned, str) else world_clock.today()
        except ValueError:
            return world_clock.today()

    def season(self):
        """{code, term (sim/world_clock.py's solar_term), set_by}: the season of today's solar
        term, unless the partner set one with the weather ("partner") or the scenario pins one
        ("scenario")."""
        term = world_clock.solar_term(self.today())
        for set_by, pinned in (("partner", self.local_weather().get("season")),
                               ("scenario", self.settings().get(SEASON_SETTING))):
            if pinned in world_clock.SEASON_CN:
                return {"code": pinned, "term": term, "set_by": set_by}
        return {"code": term["season"], "term": term, "set_by": "calendar"}

    def weather(self):
        """The weather's words (sim/world_weather.py), with set_by "partner", "scenario" or
        "season"."""
        local = self.local_weather()
        for set_by, code, airflow in (("partner", local.get("weather"), local.get("airflow")),
                                      ("scenario", self.settings().get(WEATHER_SETTING), None)):
            if isinstance(code, str) and code.strip():
                words = world_weather.words(code.strip().lower())
                if isinstance(airflow, str):
                    words["airflow"] = airflow
                return dict(words, set_by=set_by)
        return dict(world_weather.words(world_weather.of_season(self.season()["code"])), set_by="season")

    def local_weather(self):
        return read_json_object(os.path.join(self.home(), WEATHER_FILE))

    def set_local_weather(self, weather, airflow=None, season=None):
        """The partner's weather (and season) for the town, until it is set again."""
        doc = {"weather": weather, "updated_at": world_clock.stamp(world_clock.now())}
        if isinstance(airflow, str):
            doc["airflow"] = airflow
        if isinstance(season, str) and season.strip().lower() in world_clock.SEASON_CN:
            doc["season"] = season.strip().lower()
        write_json(os.path.join(self.home(), WEATHER_FILE), doc, indent=2)

    # ---- where the companion is ----

    def home(self):
        """The world home: one-day/instance.json's environment TAVIK_WORLD_HOME, else
        <day root>/one-day/world-home."""
        instance = read_json_object(os.path.join(self.day_root, "one-day", "instance.json"))
        env = instance.get("environment") if isinstance(instance.get("environment"), dict) else {}
        return env.get("TAVIK_WORLD_HOME") or os.path.join(self.day_root, "one-day", "world-home")

    def body_state(self):
        """The world state file's place, area, pose, orientation and hands (written with the
        start position on the first read)."""
        path = travel.world_state_path(self.home())
        state = travel._load(path)
        if not state:
            start = dict(START, **(self.settings().get("world_start") or {}))
            state = {"revision": 1, "place_id": start["place_id"], "area_id": start["area_id"],
                     "pose": start["pose"], "orientation": "", "hands": []}
            travel._save(path, state)
        return state

    def active_travel(self):
        for t in travel._load(travel.state_path(self.home())).get("travels", []):
            if t.get("status") == travel.TRAVEL_STATUS_IN_PROGRESS:
                return t
        return None

    def settle_due_walk(self):
        """A walk whose time is up has arrived: the world state moves to its place."""
        home = self.home()
        with travel._world_lock(travel.world_state_path(home)):
            with travel._lock(travel.state_path(home)):
                state = travel._load(travel.state_path(home))
                arrived = [t for t in state.get("travels", []) if t.get("status") == travel.TRAVEL_STATUS_IN_PROGRESS
                           and (travel.parse_timestamp(t.get("expected_arrival_at")) or FAR_FUTURE) <= _utc_now()]
                if not arrived:
                    return
                body = self.body_state()
                for t in arrived:
                    t["status"] = travel.TRAVEL_STATUS_ARRIVED
                    body.update({"place_id": t["to"], "area_id": t.get("to_area", "")})
                body["revision"] = int(body.get("revision") or 0) + 1
                travel._save(travel.world_state_path(home), body)
                state["revision"] = int(state.get("revision") or 0) + 1
                travel._save(travel.state_path(home), state)

    def walk(self):
        """The walk under way, or None: {travel_id, from, to, from_name, to_name, progress_pct}."""
        walk = None
        if self.settings().get(WALK_SETTING) is True:
            walk = dict(SEAWALL_WALK)
        else:
            t = self.active_travel()
            if t:
                walk = {"travel_id": t.get("travel_id", ""), "from": t.get("from", ""), "to": t.get("to", ""),
                        "progress_pct": travel_progress(t)}
        if walk:
            walk.update(from_name=self.place_name(walk["from"]), to_name=self.place_name(walk["to"]))
        return walk

    def position(self):
        """Where the companion is now: {place_id, area_id, place_name, area_name, label_cn, pose,
        at_home, walk}. On a walk the place is where it is going, the pose walking and label_cn
        "去<place>的路上"."""
        self.settle_due_walk()
        state = self.body_state()
        walk = self.walk()
        place_id = walk["to"] if walk else state.get("place_id", "")
        area_id = "" if walk else state.get("area_id", "")
        place_name, area_name = self.place_name(place_id), self.area_name(place_id, area_id)
        if walk:
            label = "去%s的路上" % place_name
        else:
            label = place_name + (" · " + area_name if area_name and area_name != place_name else "")
        return {"place_id": place_id, "area_id": area_id, "place_name": place_name, "area_name": area_name,
                "label_cn": label, "pose": WALKING_POSE if walk else state.get("pose", ""),
                "at_home": not walk and place_id.startswith("home"), "walk": walk}

    # ---- the wallet, the works, the model ----

    def wallet(self):
        return world_wallet.Wallet(self.home())

    def model(self):
        return model_setting()


FAR_FUTURE = datetime.max.replace(tzinfo=timezone.utc)


def _utc_now():
    return datetime.now(timezone.utc)


def travel_progress(t):
    """How far a travel record is, in percent of its time, by now."""
    start = travel.parse_timestamp(t.get("started_at"))
    end = travel.parse_timestamp(t.get("expected_arrival_at"))
    if start is None or end is None or end <= start:
        return 0
    done = (_utc_now() - start) / (end - start)
    return max(0, min(99, int(done * 100)))


def profile_home():
    """The backend profile the stand-in serves: RIDIRI_HOME, else the one a laid-out root names
    (the root's scripts set VELKIN_SIM_ROOT); None when neither says."""
    if os.environ.get("RIDIRI_HOME"):
        return os.environ["RIDIRI_HOME"]
    root = os.environ.get("VELKIN_SIM_ROOT")
    if not root:
        return None
    profile = read_json_object(os.path.join(root, PROFILE_POINTER)).get("profile")
    return profile if isinstance(profile, str) and profile else None


def model_setting(profile=None):
    """The chat model: {model_name, provider, base_url, configured}, from the profile's
    config.yaml (configured when it holds a key), else the stand-in's own."""
    profile = profile or profile_home()
    if not profile:
        return dict(STAND_IN_MODEL)
    try:
        import yaml
        with open(os.path.join(profile, "config.yaml"), encoding="utf-8") as f:
            model = (yaml.safe_load(f) or {}).get("model") or {}
    except (OSError, ValueError, ImportError, AttributeError):
        return dict(STAND_IN_MODEL)
    if not isinstance(model, dict):
        model = {}
    return {"model_name": str(model.get("default") or ""), "provider": str(model.get("provider") or ""),
            "base_url": str(model.get("base_url") or ""), "configured": bool(model.get("api_key"))}


# ---- the world as one document (the tests read it) ----

def describe(world):
    season = world.season()
    term = season["term"]
    now = world_clock.now()
    today = world.today()
    wallet = world.wallet().summary()
    return {
        "town": {"name": world.town_name(), "zone": world_clock.ZONE_NAME, "utc_offset": world_clock.ZONE_OFFSET,
                 "places": [{"place_id": p.get("location_id"), "name": p.get("name")} for p in world.places()]},
        "clock": {"now": world_clock.stamp(now), "date": today.isoformat(), "hhmm": now.strftime("%H:%M"),
                  "period_cn": world_clock.period_cn(now.hour)},
        "season": {"code": season["code"], "char_cn": world_clock.SEASON_CN[season["code"]],
                   "label_cn": world_clock.SEASON_LABEL_CN[season["code"]], "set_by": season["set_by"],
                   "sunlight_window": world_clock.SUNLIGHT_WINDOW[season["code"]],
                   "phenology_cn": world_clock.SEASON_SIGNS[season["code"]]["phenology_cn"],
                   "term_id": term["term_id"], "term_cn": term["name_cn"], "term_since": term["since"].isoformat(),
                   "days_since_term": term["days_since"], "term_phrase_cn": world_clock.term_phrase(term),
                   "next_term_cn": term["next_name_cn"],
                   "next_term_date": term["next_date"].isoformat(), "days_to_next_term": term["days_to_next"]},
        "weather": world.weather(),
        "position": world.position(),
        "wallet": wallet,
        "reading": {k: world_works.READING[k] for k in ("artifact_id", "title", "bookmark_page")}
        | {"pages": len(world_works.READING["pages"])},
        "works": [{"artifact_id": w["artifact_id"], "title": w["title"], "versions": len(w["versions"])}
                  for w in world_works.WORKS],
        "notes": [{"note_id": n["note_id"], "title": n["title"]} for n in world_works.NOTES],
        "workbench": world_works.WORKBENCH,
        "model": world.model(),
        "lived_in": world.lived_in(),
    }


def main(argv):
    parser = argparse.ArgumentParser(prog="world_state.py")
    parser.add_argument("--day-root", help="the day root (or state folder) the day service serves")
    parser.add_argument("--scenario", help="the service's scenario.json (default: <day root>/sim/scenario.json)")
    parser.add_argument("--root", help="the laid-out install root (its profile's model)")
    args = parser.parse_args(argv)
    if args.root:
        os.environ["VELKIN_SIM_ROOT"] = os.path.abspath(args.root)
    day_root = os.path.abspath(args.day_root) if args.day_root else None
    scenario = args.scenario or (os.path.join(day_root, "sim", "scenario.json") if day_root else None)
    if day_root is None:
        import tempfile
        with tempfile.TemporaryDirectory() as bare:
            print(json.dumps(describe(World(NoService(scenario), bare)), ensure_ascii=False))
        return 0
    print(json.dumps(describe(World(NoService(scenario), day_root)), ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
