"""The stand-in day service's desk and home-keepsake paths.

  GET  /api/phone/desk/presence   the door sign, the evidence behind it and the shared desk
  GET  /api/phone/desk/notes      the notes on the desk: the companion's retained shares (with
                                  their text), tomorrow's bedside notes (with titles) and the
                                  notes left for the partner (one delivered, one private)
  GET  /api/phone/home/window     the window corner: view, orientation, plants, light, sounds
  GET  /api/phone/home/keepsakes  a private keepsake, fridge pins (delivered, withdrawn, not yet
                                  delivered), the lock screen, the companion's own drafts and
                                  counts, and the partner's slow-letter drafts
  GET  /api/phone/home/letters    slow letters (one delivered, one still being written, and every
                                  letter the partner posted), the companion's drafts and counts
  POST /api/phone/home/keepsakes  the partner's drafts: "save_slow_letter_draft",
                                  "revise_slow_letter_draft", "post_drafted_slow_letter",
                                  "discard_slow_letter_draft"

The documents carry what the real service sends and the partner must never see (the companion's
unsent texts, private members, her own drafts); the desktop's scrubbers cut them.

The partner's drafts and posted letters are kept in <state>/slow-letters.json. A draft cools for
scenario.json's "slow_letter_cooling_seconds" (72 hours by default) from the moment it was
saved, reckoned at every request, so shortening the setting lets a waiting draft be posted at
once. Posting a draft that is still cooling is refused with 403 "SLOW_LETTER_STILL_COOLING"; an
unknown draft is 409 "SLOW_LETTER_DRAFT_NOT_FOUND". A posted draft becomes a delivered letter
(after its "delay_hours" when given). "desk_presence" in scenario.json replaces the presence
document's data. Where the companion is comes from the one world (sim/world_state.py): on a walk
the door sign is "OUT_IN_TOWN" and the window's at_home false. The desk holds the bound reading at
its bookmark and the work on the desk (sim/world_works.py's DESK_WORK) when the works pages hold
it; without them it says they are not there.
"""

import os
import secrets
import threading
import time

import world_clock
import world_works
from day_turn_state import rfc3339
from stand_in import json_reply, read_json_object, write_json

STATE_FILE = "slow-letters.json"
DEFAULT_COOLING_SECONDS = 72 * 3600

def presence_document(position, reading, desk_work):
    """The door sign and the desk: where the companion is (sim/world_state.py's position), the
    bound reading (phone_works' summary, or None) and the work on the desk (a works summary, or
    None)."""
    walking = position["walk"] is not None
    place_id = position["place_id"] + ("/" + position["area_id"] if position["area_id"] else "")
    return {
        "door_sign": "OUT_IN_TOWN" if walking else "FOCUSED_WORK",
        "door_status": "ok",
        "door_reason_code": "FOREGROUND_ACTIVITY_CANONICAL",
        "interruptibility": {"value": "SAFE_BOUNDARY"},
        "evidence": {
            "location": {"name": position["label_cn"], "place_id": place_id},
            "activity": {"foreground_kind": "WALKING" if walking else "READING" if reading else "WRITING",
                         "interruptibility": "SAFE_BOUNDARY"},
            "resting_basis": "AWAKE",
        },
        "desk": {
            "current_work": {"available": False},
            "reading": {"available": True, "title": reading["title"], "bookmark_page": reading["page"],
                        "pages": reading["pages"], "bookmark_current": reading["bookmark_current"],
                        "unclear_count": reading["unclear_count"]} if reading else {"available": False},
            "bound_work": {"available": True, "title": desk_work["title"], "version_number": desk_work["version_number"]}
            if desk_work else {"available": False},
        },
        "private_reason_trace": "desk presence derived from the reading session",
    }

WINDOW = {
    "at_home": True,
    "plants": [{"name": "绿萝"}, {"name": "薄荷"}, {"name": "文竹"}],
    "light": {"status": "available", "power": "on"},
    "window": {"orientation": {"status": "SET_BY_SELF", "value": "southeast"},
               "view": {"status": "SET_BY_SELF", "value": "窗外能望见坡道尽头的一角海"}},
    "yard_seating": {"status": "SET_BY_SELF", "value": "一把旧藤椅"},
    "soundscape": {"available": True, "events": [{"summary": "远处渡轮的汽笛"}]},
}

SUBJECT_DRAFTS = [{"draft_id": "her-1", "author_side": "subject", "title": "写给你的第三封", "body": "还没想好怎么说……"}]


def day_text(seconds):
    """The town's date of a moment."""
    return world_clock.town_time(seconds).date().isoformat()


def desk_notes(now):
    return {
        "view": "subject_full",
        "private_text_included": True,
        "partner_preview_available": True,
        "shares": {
            "counts": {"DRAFT": 1, "DEFERRED": 1, "DROPPED": 0},
            "retained": [
                {"share_id": "sh-draft-1", "status": "DRAFT", "text": "想告诉你今天海边的云像一只猫",
                 "title": "云", "body": "想告诉你今天海边的云像一只猫，可是写到一半又觉得太幼稚了。"},
                {"share_id": "sh-deferred-1", "status": "DEFERRED", "text": "等你忙完再说的那件小事",
                 "defer_condition": "等对方有空的晚上"},
            ],
        },
        "tomorrow": {
            "available": True, "count": 2, "local_day": day_text(now + 86400),
            "items": [{"note_id": "tn-1", "title": "去码头买新鲜的鱼", "text": "早上七点前"},
                      {"note_id": "tn-2", "title": "把借的书还回旧书店", "body": "记得夹好书签"}],
        },
        "notes": [
            {"note_id": "dn-1", "status": "DELIVERED", "title": "冰箱里有绿豆汤", "summary": "放在第二层，喝之前热一下",
             "delivered_at": rfc3339(now - 3 * 3600)},
            {"note_id": "dn-2", "status": "DELIVERED", "visibility": "private", "title": "写给自己的便签",
             "summary": "明天要早点起"},
        ],
        "diary_excerpt": "今天其实有点想念。",
    }


# The companion's own keepsakes: the one it has is kept to itself.
PRIVATE_KEEPSAKES = [{"keepsake_id": "ks-shell", "title": "只给自己留的贝壳", "visibility": "private"}]


def fridge_pins(now):
    return [
        {"pin_id": "pin-1", "state": "LOCAL_DELIVERED", "status": "available", "text": "一起看过的那场海边烟火",
         "summary": "海边烟火", "text_chars": 11, "title": "烟火", "pinned_at": rfc3339(now - 3 * 86400),
         "path": "/album/private/fireworks.jpg", "sha256": "0" * 64},
        {"pin_id": "pin-2", "state": "LOCAL_DELIVERED", "status": "withdrawn", "text": "已撤回的一张便签",
         "pinned_at": rfc3339(now - 5 * 86400), "dropped_reason": "source withdrawn"},
        {"pin_id": "pin-3", "state": "QUEUED", "status": "available", "text": "还在路上的分享"},
    ]


def cooling_seconds(service):
    value = service.settings().get("slow_letter_cooling_seconds")
    if isinstance(value, (int, float)) and not isinstance(value, bool) and value >= 0:
        return value
    return DEFAULT_COOLING_SECONDS


def draft_view(draft, cooling, now):
    cools_until = draft["drafted_at"] + cooling
    remaining = max(0, int(cools_until - now + 0.999))
    return {
        "draft_id": draft["draft_id"], "title": draft.get("title", ""), "body": draft["body"],
        "postmark_place": draft.get("postmark_place", ""), "status": "ready" if remaining == 0 else "cooling",
        "drafted_at": rfc3339(draft["drafted_at"]), "updated_at": rfc3339(draft["updated_at"]),
        "cools_until": rfc3339(cools_until), "cooling_hours": round(cooling / 3600, 2),
        "remaining_cooling_seconds": remaining, "ready_to_post": remaining == 0,
        "revision_count": draft.get("revision_count", 0), "author_side": "partner",
    }


def posted_letter(letter, now):
    delivered = now >= letter["deliver_at"]
    first, last = letter["drafted_at"], letter["posted_at"]
    days = int((last - first) // 86400) + 1
    return {
        "letter_id": letter["letter_id"], "author_side": "partner", "author": "partner", "title": letter.get("title", ""),
        "text": letter["body"], "state": "LOCAL_DELIVERED" if delivered else "IN_TRANSIT",
        "delivered": delivered, "status": "delivered" if delivered else "in_transit", "letter_type": "slow_letter",
        "postmark": {"first_written_day": day_text(first), "last_written_day": day_text(last),
                     "writing_days": days, "elapsed_days_inclusive": days,
                     "place": letter.get("postmark_place", ""),
                     "delivered_at": rfc3339(letter["deliver_at"]) if delivered else None},
    }


def companion_letters(now):
    return [
        {"letter_id": "letter-1", "state": "LOCAL_DELIVERED", "delivered": True, "status": "delivered",
         "title": "雨季的信", "text": "这几天一直下雨，我把想对你说的话分三天写完了。",
         "defer_condition": "none", "letter_type": "work_letter", "source_work_body_included": True,
         "versions_after_cutoff_excluded": 1,
         "bounded": {"date_completeness": "complete", "history_complete": True},
         "postmark": {"first_written_day": day_text(now - 6 * 86400), "last_written_day": day_text(now - 4 * 86400),
                      "writing_days": 3, "elapsed_days_inclusive": 3, "delivered_at": rfc3339(now - 4 * 86400)}},
        {"letter_id": "letter-2", "state": "DRAFTING", "delivered": False, "status": "writing",
         "title": "还没写完的信", "text": "写给你的第二封信，还差一个结尾。",
         "postmark": {"first_written_day": day_text(now - 86400), "writing_days": 2}},
    ]


def routes(service, home):
    lock = threading.Lock()
    path = os.path.join(service.state_dir, STATE_FILE)

    def load():
        return read_json_object(path, drafts=[], posted=[])

    def own_drafts(doc, now):
        cooling = cooling_seconds(service)
        return [draft_view(d, cooling, now) for d in doc["drafts"]]

    def presence(request):
        scripted = service.settings().get("desk_presence")
        if isinstance(scripted, dict):
            return json_reply({"ok": True, "data": scripted})
        works = service.works
        return json_reply({"ok": True, "data": presence_document(
            service.world.position(), works.current_reading(), works.listed().get(world_works.DESK_WORK))})

    def notes(request):
        return json_reply({"ok": True, "data": desk_notes(time.time())})

    def window(request):
        return json_reply({"ok": True, "data": dict(WINDOW, at_home=service.world.position()["at_home"])})

    def keepsakes(request):
        now = time.time()
        with lock:
            doc = load()
        return json_reply({"ok": True, "data": {
            "view": "subject_full",
            "keepsakes": PRIVATE_KEEPSAKES,
            "fridge_pins": fridge_pins(now),
            "lockscreen": {"status": "available", "has_lockscreen": True, "updated_at": rfc3339(now - 86400),
                           "image_path": "/album/private/lockscreen.jpg", "caption": "只给自己看的备注"},
            "subject_slow_letter_drafts": SUBJECT_DRAFTS, "subject_draft_count": 1, "hidden_draft_count": 1,
            "unshared_draft_count": 1, "private_draft_count": 1,
            "own_slow_letter_drafts": own_drafts(doc, now),
        }})

    def letters(request):
        now = time.time()
        with lock:
            doc = load()
        return json_reply({"ok": True, "data": {
            "view": "subject_full",
            "letters": companion_letters(now) + [posted_letter(p, now) for p in doc["posted"]],
            "subject_slow_letter_drafts": SUBJECT_DRAFTS, "total_draft_count": 2, "slow_letter_draft_count": 1,
        }})

    def refusal(status, code, reason):
        return json_reply({"ok": False, "reason_code": code, "reason": reason}, status)

    def save(body, doc, now):
        if not isinstance(body.get("body"), str) or not body["body"].strip():
            return refusal(400, "INVALID_BODY", "body required"), None
        draft = {"draft_id": "sld-" + secrets.token_hex(4), "title": body.get("title") or "", "body": body["body"],
                 "postmark_place": body.get("postmark_place") or "", "drafted_at": now, "updated_at": now,
                 "revision_count": 0}
        doc["drafts"].append(draft)
        return None, ("saved", draft)

    def revise(draft, body, doc, now):
        for key in ("title", "body", "postmark_place"):
            if key in body:
                draft[key] = body[key]
        draft["updated_at"] = now
        draft["revision_count"] = draft.get("revision_count", 0) + 1
        return None, ("revised", draft)

    def post(draft, body, doc, now):
        cooling = cooling_seconds(service)
        if draft["drafted_at"] + cooling > now:
            hours = max(1, int(round(cooling / 3600)))
            return refusal(403, "SLOW_LETTER_STILL_COOLING", "这封慢信草稿还在静置，满 %d 小时后才能投递" % hours), None
        delay = body.get("delay_hours") if isinstance(body.get("delay_hours"), int) else 0
        doc["drafts"].remove(draft)
        doc["posted"].append(dict(draft, letter_id="letter-" + draft["draft_id"], posted_at=now,
                                  deliver_at=now + delay * 3600))
        return None, ("posted", draft)

    def discard(draft, body, doc, now):
        doc["drafts"].remove(draft)
        return None, ("discarded", draft)

    on_draft = {"revise_slow_letter_draft": revise, "post_drafted_slow_letter": post,
                "discard_slow_letter_draft": discard}

    def act(action, body, doc, now):
        """(refusal, None) or (None, (status, draft)); every action but saving names a kept draft."""
        if action == "save_slow_letter_draft":
            return save(body, doc, now)
        draft = next((d for d in doc["drafts"] if d["draft_id"] == body.get("draft_id")), None)
        if draft is None:
            return refusal(409, "SLOW_LETTER_DRAFT_NOT_FOUND", "no such draft"), None
        return on_draft[action](draft, body, doc, now)

    def write(request):
        body = request.json
        action = body.get("action")
        if action != "save_slow_letter_draft" and action not in on_draft:
            return refusal(400, "UNKNOWN_ACTION", "unknown action")
        now = time.time()
        with lock:
            doc = load()
            refused, done = act(action, body, doc, now)
            if refused:
                return refused
            write_json(path, doc)
            drafts = own_drafts(doc, now)
        status, draft = done
        return json_reply({
            "ok": True, "status": status, "draft": draft_view(draft, cooling_seconds(service), now),
            "own_slow_letter_drafts": drafts,
            "data": {"own_slow_letter_drafts": drafts, "own_slow_letter_drafts_count": len(drafts),
                     "subject_slow_letter_drafts": SUBJECT_DRAFTS, "subject_draft_count": 1,
                     "hidden_draft_count": 1},
        })

    return {
        ("GET", "/api/phone/desk/presence"): presence,
        ("GET", "/api/phone/desk/notes"): notes,
        ("GET", "/api/phone/home/window"): window,
        ("GET", "/api/phone/home/keepsakes"): keepsakes,
        ("GET", "/api/phone/home/letters"): letters,
        ("POST", "/api/phone/home/keepsakes"): write,
    }
