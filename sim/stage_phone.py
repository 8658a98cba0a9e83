"""The stand-in day service's room-stage path, and the walk the room-stage documents share.

  GET  /api/phone/v08/microzones   the room's microzone ecology: weather, window, lamp, the scent
                                   and sound of the room, its spots

The document carries what the desktop must drop (the companion's private mood, a raw sensor
value, the work it paused at while the zone is not shared). scenario.json's "microzones"
replaces the document's data.

scenario.json's "stage_walk": true puts the companion out on a walk along the seawall: the living
document's place and pose, the living traces' transit, the desk's door sign and the home window's
at_home all say so (on_walk). Without it the companion is at home at the desk.
"""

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


def on_walk(service):
    return service.settings().get(WALK_SETTING) is True


def transit(service):
    """The living traces' transit: under way on a walk, else at rest."""
    return dict(WALK_TRANSIT if on_walk(service) else HOME_TRANSIT)


def routes(service):
    def microzones(request):
        scripted = service.settings().get("microzones")
        return json_reply({"ok": True, "data": scripted if isinstance(scripted, dict) else MICROZONES})

    return {("GET", "/api/phone/v08/microzones"): microzones}
