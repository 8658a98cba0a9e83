"""The stand-in day service's long-companionship documents.

  GET  /api/phone/longterm/first-room-habits  the first room (captured, with its private album id
                                              and note), the plant sketch links (shared true,
                                              missing and false; a project link available and one
                                              to the album) and the book of shared habits (the
                                              companion's, one of them retired, and the partner's,
                                              each with its revisions)
  GET  /api/phone/longterm/gifts-lantern      ?layer=then_only|with_later_context: the shared gifts
                                              of both sides at every stage, with the hidden counts,
                                              and the memory lantern in the layer asked for (later
                                              remakes available and withheld, reflections shared
                                              and private). scenario.json's "longterm_lantern_layer"
                                              names the layer the service answers whatever is asked
                                              (e.g. "then_only" to a later-context ask).
  GET  /api/phone/longterm/resume-hub         the last delivered work, the reading bookmark (with
                                              its private title), the last topic, closed projects
                                              and the recovery overview
  POST first-room-habits                      upsert_habit (a revision keeps the previous text) and
                                              retire_habit
  POST gifts-lantern                          upsert_gift (draft or wrapped) and send_gift

Refusals where the real service gives them: 12 active habits ACTIVE_HABITS_FULL, 12 gifts
SHARED_GIFTS_FULL, a gift already given GIFT_ALREADY_SENT, a retired habit HABIT_ALREADY_RETIRED,
the companion's own habit or gift AUTHOR_MISMATCH (all 409 but the last, 403), an unknown id 409
HABIT_NOT_FOUND or GIFT_NOT_FOUND. Every write must carry author_side "partner". The partner's
habits and gifts are kept in the state folder's longterm.json, so they outlive a restart.
"""

import os
import secrets
import threading
import time
from urllib.parse import parse_qs

import world_clock
import world_works
from day_turn_state import rfc3339
from stand_in import json_reply, read_json_object, write_json

STATE_FILE = "longterm.json"
MOST_ACTIVE_HABITS = 12
MOST_GIFTS = 12
LAYERS = ("then_only", "with_later_context")
FIXTURE_DAY = "2025-05-02"  # the companion's entries are written as of this day's eve: moved to yesterday


def dated(entries):
    return world_clock.shift_dates(entries, FIXTURE_DAY)

FIRST_ROOM = {
    "captured": True,
    "captured_at": "2025-03-02T08:10:00+08:00",
    "baseline": {"furniture_count": 6, "item_count": 14},
    "new_item_names": ["贝壳风铃", "旧木书架", "手织杯垫", "海玻璃瓶", "灯塔明信片", "第六件小物"],
    "new_plant_names": ["薄荷"],
    "item_delta": 6,
    "delivered_share_delta": 3,
    "reading_page_delta": 42,
    "photo_status": "available",
    "album_artifact_id": "album-private-first-day",
    "note": "第一天其实有点紧张，把床铺了三遍",
}

PLANT_LINKS = [
    {"link_id": "pl-1", "plant_id": "mint", "plant_name": "薄荷", "target_kind": "project",
     "target_status": "available", "target_artifact_id": "work-mint-journal", "observation_note": "新长出两片叶子",
     "updated_at": "2025-04-28T09:00:00+08:00", "shared": True, "private_mood": "浇水时想起你"},
    {"link_id": "pl-2", "plant_id": "pothos", "plant_name": "绿萝", "target_kind": "album",
     "target_status": "available", "target_artifact_id": "album-private-77", "observation_note": "藤蔓爬到了窗边",
     "updated_at": "2025-04-29T10:00:00+08:00"},
    {"link_id": "pl-3", "plant_id": "cactus", "plant_name": "仙人掌", "target_kind": "project",
     "target_status": "withheld", "target_artifact_id": "work-cactus-draft", "observation_note": "还不想给人看",
     "shared": False},
]

HOME_PLANTS = [{"plant_id": "mint", "name": "薄荷"}, {"plant_id": "pothos", "name": "绿萝"}]

HER_HABITS = [
    {"habit_id": "hb-her-1", "title": "睡前互道晚安", "habit_text": "不管多晚，睡前说一声晚安再放下手机",
     "author_side": "her", "status": "ACTIVE", "revision_count": 1,
     "revisions": [{"previous_text": "十一点前说晚安", "revised_reason": "有时候会晚一点", "revised_at": "2025-04-01T22:00:00+08:00"}]},
    {"habit_id": "hb-her-2", "title": "周末早市", "habit_text": "周六早上一起去早市买鱼",
     "author_side": "her", "status": "RETIRED", "revision_count": 0, "revisions": [],
     "retired_reason": "早市搬去了镇子另一头"},
]

HER_GIFTS = [
    {"gift_id": "gf-her-draft", "author_side": "her", "stage": "draft", "title": "还没想好的惊喜",
     "draft_seed_note": "想给你织一条围巾", "created_at": "2025-04-20T10:00:00+08:00"},
    {"gift_id": "gf-her-wrapped", "author_side": "her", "stage": "wrapped", "title": "包好的贝壳灯",
     "draft_seed_note": "在海边捡了一整个下午", "finished_note": "等你生日那天拆", "created_at": "2025-04-22T10:00:00+08:00"},
    {"gift_id": "gf-her-given", "author_side": "her", "stage": "gifted", "title": "潮汐诗稿",
     "draft_seed_note": "一开始只是想写一句话", "finished_note": "写给一起看海的人", "gifted_at": "2025-04-30T20:00:00+08:00",
     "linked_work_status": "available", "linked_work_reason": None, "linked_work_excerpt": "潮水退去的时候，我们在沙上写下第一行。",
     "artifact_id": "work-tide", "version_id": "ver-tide-3", "created_at": "2025-04-25T10:00:00+08:00",
     "private_reflection": "送出去的时候手在抖"},
]

LANTERN_ENTRIES = [
    {"entry_id": "ln-1",
     "then_snapshot": {"status": "available", "artifact_id": "work-tide", "version_id": "ver-tide-1", "share_id": "share-tide-1",
                       "title": "潮汐笔记", "excerpt": "潮水退去的时候，我在沙上写下第一行。", "created_at": "2025-04-20T09:30:00+08:00",
                       "purpose": "第一次寄给你", "source_path": "/private/drafts/tide-1.md"},
     "later_remakes": [
         {"status": "available", "artifact_id": "work-tide", "version_id": "ver-tide-3", "share_id": "share-tide-3",
          "title": "潮汐笔记 · 第三稿", "excerpt": "潮水退去的时候，我们在沙上写下第一行，浪来了也不怕。",
          "created_at": "2025-04-30T20:00:00+08:00", "taken_at": "2025-04-30T19:00:00+08:00"},
         {"status": "withheld", "artifact_id": "work-tide", "version_id": "ver-tide-4", "title": "潮汐笔记 · 第四稿",
          "excerpt": "还没寄出的第四稿：写给你的那一段还在改。"},
     ],
     "later_reflection": {"reflection_id": "rf-1", "reflection_note": "回头看，第一稿的笨拙也很可爱", "shared": True,
                          "recorded_at": "2025-05-01T21:00:00+08:00", "updated_at": "2025-05-01T21:00:00+08:00"}},
    {"entry_id": "ln-2",
     "then_snapshot": {"status": "archived", "reason_code": "ARCHIVED_SOURCE", "title": "旧灯塔随笔", "excerpt": "已归档的正文"},
     "later_remakes": [],
     "later_reflection": {"reflection_id": "rf-2", "reflection_note": "只写给自己的回望", "shared": False}},
]

RESUME_HUB = {
    "project_cue": {"has_active_project": True, "active_project_title": "还没写完的信",
                    "latest_delivered_share": {"share_id": "share-tide-3", "title": "潮汐笔记 · 第三稿", "artifact_id": "work-tide",
                                               "version_id": "ver-tide-3", "delivered_at": "2025-04-30T20:00:00+08:00"}},
    "topic_cue": {"has_recent_topic": True, "latest_share_title": "潮汐笔记 · 第三稿"},
    "closed_projects": {"archived_count": 3, "items": [{"title": "放弃的长篇", "reason": "写不下去了"}]},
    "recovery_overview": {"status": "healthy", "backup_restore_status": "ONE_DAY_UNBOUND"},
}


def resume_hub_document(reading):
    """The resume hub with the book on the desk: the bound reading at its page (its title is the
    companion's to keep), else the world's book closed."""
    hub = dated(RESUME_HUB)
    book = world_works.READING
    hub["reading_cue"] = {"has_book": True, "title": reading["title"], "current_page": reading["page"],
                          "total_pages": reading["pages"]} if reading else {"has_book": False, "title": book["title"]}
    return hub


def _text(body, key):
    value = body.get(key) if isinstance(body, dict) else None
    return value if isinstance(value, str) else ""


def _refuse(status, code, reason):
    return json_reply({"ok": False, "reason": reason, "reason_code": code}, status)


def routes(service, home):
    lock = threading.Lock()
    path = os.path.join(service.state_dir, STATE_FILE)

    def now():
        return rfc3339(time.time())

    def load():
        return read_json_object(path, habits=[], gifts=[])

    def save(doc):
        write_json(path, doc, indent=2, mode=0o600)

    def habits_document(doc):
        habits = dated(HER_HABITS) + doc["habits"]
        active = sum(1 for h in habits if h.get("status") == "ACTIVE")
        return {
            "first_room": dated(FIRST_ROOM),
            "plant_sketch_links": {"items": dated(PLANT_LINKS), "home_plants": HOME_PLANTS},
            "shared_habits": {"items": habits, "active_count": active, "active_limit": MOST_ACTIVE_HABITS},
        }

    def lantern_layer(query):
        pinned = service.settings().get("longterm_lantern_layer")
        if pinned in LAYERS:
            return pinned
        asked = (parse_qs(query).get("layer") or [""])[0]
        return asked if asked in LAYERS else "then_only"

    def gifts_document(doc, layer):
        gifts = dated(HER_GIFTS) + doc["gifts"]
        her_drafts = sum(1 for g in HER_GIFTS if g["stage"] != "gifted")
        later = layer == "with_later_context"
        entries = [e if later else dict(e, later_remakes=[], later_reflection=None) for e in dated(LANTERN_ENTRIES)]
        return {
            "shared_gifts": {"gifts": gifts, "hidden_count": her_drafts, "her_draft_count": her_drafts, "limit": MOST_GIFTS},
            "memory_lantern": {"layer": layer, "entries": entries},
        }

    def read(document):
        def handler(request):
            with lock:
                doc = load()
            return json_reply({"ok": True, "data": document(doc, request)})
        return handler

    def write(change, document):
        """A POST: change(body, doc) returns a refusal or None (doc changed and saved)."""
        def handler(request):
            body = request.json if isinstance(request.json, dict) else {}
            if body.get("author_side") != "partner":
                return _refuse(400, "AUTHOR_SIDE_REQUIRED", "author_side must be partner")
            with lock:
                doc = load()
                refused = change(body, doc)
                if refused is not None:
                    return refused
                save(doc)
            return json_reply({"ok": True, "status": body.get("action", ""), "data": document(doc, request)})
        return handler

    def find(entries, key, wanted):
        return next((e for e in entries if e.get(key) == wanted), None)

    def own_entry(body, kind, hers, mine):
        """The partner's habit or gift the body names by <kind>_id (None for a new one), and the
        refusal when it names the companion's own or none there is."""
        key = kind + "_id"
        wanted = _text(body, key)
        if find(hers, key, wanted) is not None:
            return None, _refuse(403, "AUTHOR_MISMATCH", "the companion's " + kind)
        entry = find(mine, key, wanted)
        if wanted and entry is None:
            return None, _refuse(409, kind.upper() + "_NOT_FOUND", "no such " + kind)
        return entry, None

    def habit_change(body, doc):
        action = body.get("action")
        habit, refused = own_entry(body, "habit", HER_HABITS, doc["habits"])
        if refused is not None:
            return refused
        if habit is not None and habit["status"] == "RETIRED":
            return _refuse(409, "HABIT_ALREADY_RETIRED", "already retired")
        if action == "retire_habit":
            if habit is None:
                return _refuse(400, "BAD_HABIT", "habit_id")
            habit.update(status="RETIRED", retired_reason=_text(body, "retired_reason"), updated_at=now())
            return None
        if action != "upsert_habit":
            return _refuse(400, "UNKNOWN_ACTION", "unknown action")
        title, text = _text(body, "title"), _text(body, "habit_text")
        if not title or not text:
            return _refuse(400, "BAD_HABIT", "title and habit_text")
        if habit is not None:
            habit["revisions"].append({"previous_text": habit["habit_text"], "revised_reason": _text(body, "revised_reason"),
                                       "revised_at": now()})
            habit.update(title=title, habit_text=text, revision_count=len(habit["revisions"]), updated_at=now())
            return None
        active = sum(1 for h in HER_HABITS + doc["habits"] if h.get("status") == "ACTIVE")
        if active >= MOST_ACTIVE_HABITS:
            return _refuse(409, "ACTIVE_HABITS_FULL", "twelve active habits at most")
        doc["habits"].append({"habit_id": "hb-" + secrets.token_hex(4), "title": title, "habit_text": text,
                              "author_side": "partner", "status": "ACTIVE", "revision_count": 0, "revisions": [],
                              "created_at": now(), "updated_at": now()})
        return None

    def gift_change(body, doc):
        action = body.get("action")
        gift, refused = own_entry(body, "gift", HER_GIFTS, doc["gifts"])
        if refused is not None:
            return refused
        if gift is not None and gift["stage"] == "gifted":
            return _refuse(409, "GIFT_ALREADY_SENT", "already given")
        finished = _text(body, "finished_note")
        if action == "send_gift":
            if gift is None:
                return _refuse(400, "BAD_GIFT", "gift_id")
            gift.update(stage="gifted", gifted_at=now(), updated_at=now())
            if finished:
                gift["finished_note"] = finished
            return None
        if action != "upsert_gift":
            return _refuse(400, "UNKNOWN_ACTION", "unknown action")
        stage, title, seed = body.get("stage"), _text(body, "title"), _text(body, "draft_seed_note")
        if stage not in ("draft", "wrapped") or not title or not seed:
            return _refuse(400, "BAD_GIFT", "stage, title and draft_seed_note")
        fields = {"stage": stage, "title": title, "draft_seed_note": seed, "finished_note": finished, "updated_at": now()}
        if gift is not None:
            gift.update(fields)
            return None
        if len(HER_GIFTS) + len(doc["gifts"]) >= MOST_GIFTS:
            return _refuse(409, "SHARED_GIFTS_FULL", "twelve gifts at most")
        doc["gifts"].append(dict(fields, gift_id="gf-" + secrets.token_hex(4), author_side="partner",
                                 linked_work_status="none", created_at=now()))
        return None

    def habits_of(doc, request):
        return habits_document(doc)

    def gifts_of(doc, request):
        return gifts_document(doc, lantern_layer(request.query))

    def resume_hub(request):
        return json_reply({"ok": True, "data": resume_hub_document(service.works.current_reading())})

    longterm = "/api/phone/longterm/"
    return {
        ("GET", longterm + "first-room-habits"): read(habits_of),
        ("POST", longterm + "first-room-habits"): write(habit_change, habits_of),
        ("GET", longterm + "gifts-lantern"): read(gifts_of),
        ("POST", longterm + "gifts-lantern"): write(gift_change, gifts_of),
        ("GET", longterm + "resume-hub"): resume_hub,
    }
