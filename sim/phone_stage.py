"""The stand-in day service's room-stage path, and the walk the room-stage documents share.

  GET  /api/phone/v08/microzones   the room's microzone ecology: weather, window, lamp, the scent
                                   and sound of the room, its spots
  GET  /api/phone/home             the home as the street twists read it: the part of the day and
                                   the clock, the weather, the home's soundscape and window view
  GET  /api/phone/neighborhood     the older neighbourhood document (the twists read it when the
                                   v04 path fails): the town, its weather, a street scene and the
                                   corner diner's chalkboard

The document carries what the desktop must drop (the companion's private mood, a raw sensor
value, the work it paused at while the zone is not shared). scenario.json's "microzones"
replaces the document's data; "twist_home" and "old_neighborhood" replace the data of the
home and the older neighbourhood documents.

The weather, its sounds and scents, the part of the day, the town's name and the companion's
walk come from the one world (sim/world_state.py): the scenario setting "stage_walk": true puts
the companion out on a walk along the seawall there, and the living document's place and pose,
the living traces' transit, the desk's door sign and the home window's at_home all follow it, as
they follow a walk the town started.
"""

import copy

import world_clock
import world_weather
from stand_in import json_reply

# The room's microzones besides its weather: the lamp, what the companion keeps to itself.
MICROZONE_ROOM = {
    "window_state": "ajar",
    "lamp_on": True,
    "lamp_angle": "soft_side",
    "is_quiet_background": True,
    "visibility": "private",
    "preserved_work_ref": "work-tide-notes",
    "preserved_breakpoint_cn": "写到第三段的结尾",
    "private_mood": "有点想家",
}
SPOTS = {
    "east_window": {"light_quality": "dim", "draft_state": "light_draft", "label_cn": "东窗边", "raw_sensor": 17},
    "desk": {"light_quality": "warm_lamp", "label_cn": "书桌"},
}


def microzones(weather):
    zone = dict(MICROZONE_ROOM, salient_reasons=["", "窗缝透进一点凉"], spots=copy.deepcopy(SPOTS))
    return world_weather.lay_into_zone(zone, weather)


HOME_TRANSIT = {"active": False, "status": ""}


def transit(position, weather):
    """The living traces' transit: under way on a walk, else at rest."""
    walk = position["walk"]
    if not walk:
        return dict(HOME_TRANSIT)
    return {"active": True, "progress_pct": walk["progress_pct"], "origin_label": walk["from_name"],
            "target_label": walk["to_name"], "sheltered": False,
            "summary_cn": "%s，慢慢走去%s" % (weather["label_cn"], walk["to_name"])}


CHALKBOARD = {"chalkboard_text": "今日特价：桂花拿铁", "price": 480, "milk_packaging": "燕麦奶可换"}


def old_neighborhood(world):
    weather = world.weather()
    return {"town_name": world.town_name(), "weather": weather["code"], "street_scene_cn": weather["street_scene_cn"],
            "diner_chalkboard": dict(CHALKBOARD)}


HOME_SOUNDSCAPE = {"available": True, "events": [{"summary": "远处渡轮的汽笛"}]}
HOME_WINDOW = {"view": {"status": "SET_BY_SELF", "value": "窗外能望见坡道尽头的一角海"}}


def home_document(world):
    now = world_clock.now()
    return {"period_cn": world_clock.period_cn(now.hour), "clock_hhmm": now.strftime("%H:%M"),
            "weather": world.weather()["code"], "soundscape": HOME_SOUNDSCAPE, "window": HOME_WINDOW}


def routes(service):
    world = service.world

    def scripted_or(key, fallback):
        scripted = service.settings().get(key)
        return json_reply({"ok": True, "data": scripted if isinstance(scripted, dict) else fallback()})

    return {
        ("GET", "/api/phone/v08/microzones"): lambda request: scripted_or("microzones", lambda: microzones(world.weather())),
        ("GET", "/api/phone/home"): lambda request: scripted_or("twist_home", lambda: home_document(world)),
        ("GET", "/api/phone/neighborhood"): lambda request: scripted_or("old_neighborhood", lambda: old_neighborhood(world)),
    }
