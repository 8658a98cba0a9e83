"""The stand-in day service's paths of the companion's proactive outreach.

  GET /api/phone/outbound/pending   what the companion holds for the partner:
                                    {"ok", "data": {"quiet_hours_active", "items": [...]}}
  GET /api/phone/today/story        today's story: {"ok", "data": {"summary", "story_items"}},
                                    moments of today, newest first, each with what happened,
                                    where and why (because_tag); one carries a private note
  POST /api/phone/outbound/ack      {action, item_id, item_kind, operation_key}: ack_delivered
                                    marks the record DELIVERED, ack_read (dismiss, ack) READ,
                                    claim CLAIMED; {"ok", "data": {"item_id", "item_status"}};
                                    a record it does not hold: a bare 404 {"ok": false}

The outbound items by default: a care note about the weather (UNREAD), a reply that is ready
(READY_TO_REPLY, item kind deferred_reply_ready), one already acknowledged (ACKED), one whose
text is withheld and one only the companion may see (visibility subject_only). Scenario
settings:
  "outbound_pending": a list that replaces the items
  "outbound_quiet_hours_active": true reports the service's own quiet hours
  "today_story": a document that replaces the story's data (any JSON value)

queued_messages(now) gives the companion's mailbox two QUEUED_ON_PHONE messages, one due a minute
ago and one due in an hour; the day service lists them in the rhythm's pending messages while
the lived-in town is on ("v03_town", as make run's demo has it) and no "pending_messages" is set.
"""

from day_turn_state import rfc3339
from stand_in import json_reply

import threading
import time


def outbound_items(now, weather):
    return [
        {"item_id": "ob-care-1", "status": "UNREAD", "item_kind": "proactive_outreach",
         "reason_code": "sudden_weather_care", "channel": "desk",
         "text": weather["forecast_cn"] + "。", "created_at": rfc3339(now - 600)},
        {"item_id": "ob-ready-1", "status": "READY_TO_REPLY", "item_kind": "deferred_reply_ready",
         "partner_text_preview": "你中午问的那家面包店，我刚路过看了一眼。", "ready_at": rfc3339(now - 300)},
        {"item_id": "ob-acked-1", "status": "ACKED", "text": "昨天的早安已经看过了。",
         "acked_at": rfc3339(now - 86400), "created_at": rfc3339(now - 90000)},
        {"item_id": "ob-withheld-1", "status": "UNREAD", "text_withheld": True, "created_at": rfc3339(now - 1200)},
        {"item_id": "ob-private-1", "status": "UNREAD", "visibility": "subject_only",
         "text": "只写给自己的一句话", "created_at": rfc3339(now - 1800)},
    ]


def queued_messages(now):
    return [
        {"msg_id": "msg-queued-due", "status": "QUEUED_ON_PHONE", "urgent": False,
         "preview_text": "晚饭想吃什么？", "partner_text_preview": "晚饭想吃什么？",
         "queued_at": rfc3339(now - 3600), "deliver_after": rfc3339(now - 60)},
        {"msg_id": "msg-queued-later", "status": "QUEUED_ON_PHONE", "urgent": False,
         "preview_text": "周末的计划还算数吗", "queued_at": rfc3339(now - 600),
         "deliver_after": rfc3339(now + 3600)},
    ]


def today_story(now, world):
    """Today's moments up to now: a walk on the seawall, a book by the window, a note on the desk;
    the weather is the world's (sim/world_state.py)."""
    weather = world.weather()
    seawall = world.place_name("seawall")
    return {
        "summary": "从%s到书桌的一天" % seawall,
        "story_items": [
            {"moment_id": "m-desk", "kind": "desk_note", "summary": "在书桌前给你留了张便签",
             "location_name": "书桌前", "because_tag": "想起你说今晚加班", "at": rfc3339(now - 900),
             "private_note": "其实写了三遍才满意"},
            {"moment_id": "m-book", "kind": "reading", "summary": "翻完了旧书店淘来的诗集",
             "location_name": "窗边", "because_tag": "%s，正好适合读书" % weather["label_cn"], "at": rfc3339(now - 3600)},
            {"moment_id": "m-walk", "kind": "walk", "summary": "去%s走了一圈" % seawall,
             "location_name": seawall, "rationale": "%s，风有点大" % weather["label_cn"], "at": rfc3339(now - 7200)},
            {"moment_id": "m-tea", "kind": "rest", "summary": "泡了一壶麦茶", "at": rfc3339(now - 10800)},
        ],
        "subject_only_summary": "今天有点想你",
    }


ACK_STATUS = {"ack_delivered": "DELIVERED", "ack_read": "READ", "ack": "READ", "dismiss": "READ",
              "claim": "CLAIMED"}


def routes(service, home):
    acknowledged = {}  # item_id -> the status an acknowledgement left
    lock = threading.Lock()

    def items_now():
        scripted = service.settings().get("outbound_pending")
        items = scripted if isinstance(scripted, list) else outbound_items(time.time(), service.world.weather())
        with lock:
            return [dict(item, status=acknowledged[item.get("item_id")])
                    if isinstance(item, dict) and item.get("item_id") in acknowledged else item for item in items]

    def outbound(request):
        settings = service.settings()
        items = items_now()
        return json_reply({"ok": True, "data": {
            "quiet_hours_active": settings.get("outbound_quiet_hours_active") is True,
            "items": items,
        }})

    def ack(request):
        body = request.json if isinstance(request.json, dict) else {}
        item_id, status = body.get("item_id"), ACK_STATUS.get(body.get("action"))
        if status is None:
            return json_reply({"ok": False, "reason_code": "UNKNOWN_ACTION"}, 400)
        if not any(isinstance(item, dict) and item.get("item_id") == item_id for item in items_now()):
            return json_reply({"ok": False}, 404)
        with lock:
            acknowledged[item_id] = status
        return json_reply({"ok": True, "data": {"item_id": item_id, "item_status": status}})

    def story(request):
        scripted = service.settings().get("today_story")
        return json_reply({"ok": True, "data": today_story(time.time(), service.world) if scripted is None else scripted})

    return {
        ("GET", "/api/phone/outbound/pending"): outbound,
        ("GET", "/api/phone/today/story"): story,
        ("POST", "/api/phone/outbound/ack"): ack,
    }
