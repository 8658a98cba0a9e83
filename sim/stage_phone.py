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

scenario.json's "stage_walk": true puts the companion out on a walk along the seawall: the living
document's place and pose, the living traces' transit, the desk's door sign and the home window's
at_home all say so (on_walk). Without it the companion is at home at the desk.
"""

import time

from stand_in import json_reply

WALK_SETTING = "stage_walk"

MICROZONES = {
    "weather": "rain",
    "window_state": "ajar",
    "lamp_on": True,
    "lamp_angle": "soft_side",
    "aroma_cue_cn": "雨气里混着一点薄荷香",
    "sound_cue_cn": "雨点敲在窗沿上",
    "salient_reasons": ["雨声比平时密", "窗缝透进一点凉"],
    "is_quiet_background": True,
    "visibility": "private",
    "preserved_work_ref": "work-tide-notes",
    "preserved_breakpoint_cn": "写到第三段的结尾",
    "private_mood": "有点想家",
    "spots": {
        "east_window": {"light_quality": "dim", "draft_state": "light_draft", "label_cn": "东窗边", "raw_sensor": 17},
        "desk": {"light_quality": "warm_lamp", "label_cn": "书桌"},
    },
}

HOME_TRANSIT = {"active": False, "status": ""}

WALK_TRANSIT = {
    "active": True,
    "progress_pct": 35,
    "origin_label": "家",
    "target_label": "海堤步道",
    "sheltered": False,
    "summary_cn": "沿着海堤慢慢走，看渡轮靠岸",
}


OLD_NEIGHBORHOOD = {
    "town_name": "雾町",
    "weather": "drizzle",
    "street_scene_cn": "细雨里，面包房的卷帘门拉起了一半",
    "diner_chalkboard": {"chalkboard_text": "今日特价：桂花拿铁", "price": 480, "milk_packaging": "燕麦奶可换"},
}

HOME_SOUNDSCAPE = {"available": True, "events": [{"summary": "远处渡轮的汽笛"}]}
HOME_WINDOW = {"view": {"status": "SET_BY_SELF", "value": "窗外能望见坡道尽头的一角海"}}
PERIODS = ((5, "清晨"), (9, "上午"), (12, "午后"), (17, "傍晚"), (20, "夜里"))


def period_cn(hour):
    """The part of the day a local hour falls in."""
    label = "夜里"
    for start, name in PERIODS:
        if hour >= start:
            label = name
    return label


def home_document(now):
    local = time.localtime(now)
    return {"period_cn": period_cn(local.tm_hour), "clock_hhmm": time.strftime("%H:%M", local),
            "weather": "drizzle", "soundscape": HOME_SOUNDSCAPE, "window": HOME_WINDOW}


def on_walk(service):
    return service.settings().get(WALK_SETTING) is True


def transit(service):
    """The living traces' transit: under way on a walk, else at rest."""
    return dict(WALK_TRANSIT if on_walk(service) else HOME_TRANSIT)


def routes(service):
    def scripted_or(key, fallback):
        scripted = service.settings().get(key)
        return json_reply({"ok": True, "data": scripted if isinstance(scripted, dict) else fallback()})

    return {
        ("GET", "/api/phone/v08/microzones"): lambda request: scripted_or("microzones", lambda: MICROZONES),
        ("GET", "/api/phone/home"): lambda request: scripted_or("twist_home", lambda: home_document(time.time())),
        ("GET", "/api/phone/neighborhood"): lambda request: scripted_or("old_neighborhood", lambda: OLD_NEIGHBORHOOD),
    }
