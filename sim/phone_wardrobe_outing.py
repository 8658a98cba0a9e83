"""The stand-in day service's wardrobe, pocket lists, shares, work revisit and outing places.

  GET  /api/phone/home/wardrobe              outfit and accessory slots (items with instance ids),
                                             seasonal textiles, owned items and a private pairing note
  GET  /api/phone/pocket/lists               playlist, favourites and want-to-try entries, shared as
                                             true, false and the text "true", and the partner's cards
  POST /api/phone/pocket/lists               {action "set_partner_suggestions", suggestions}: the
                                             partner's cards (3 at most: 409 TOO_MANY_SUGGESTIONS)
  GET  /api/phone/shares?limit=N             data.shares: the companion's shares, newest first: three delivered
                                             versions of "潮汐笔记" out of order, a second share of
                                             one of them, a version withheld, one not yet delivered
                                             and a work delivered once
  GET  /api/phone/pocket/work-revisit        ?artifact_id&left_version_id&right_version_id: both
                                             sides; a version never delivered comes back withheld;
                                             refusals NOT_A_PROJECT (an unknown work),
                                             SHARE_ENVELOPE_NOT_A_PROJECT (a share's id),
                                             VERSIONS_NOT_DISTINCT, VERSION_NOT_IN_ARTIFACT
  GET  /api/phone/outing/bench-bookstore     bench visits and candidate places, the bookshop window
                                             (three featured books, bookmarks) and the partner's note
  GET  /api/phone/outing/routes-market       walks (one with a private album id) and the market
                                             (stalls, wallet, the companion's wishes, the partner's tip)
  GET  /api/phone/outing/gallery-blueprint   exhibits (delivered, withheld, archived) and the
                                             blueprint book (the companion's card and the partner's)
  POST each of the three outing paths        set/clear the window note, set/clear the market tip,
                                             upsert/archive a blueprint: at most 6 active
                                             (409 BLUEPRINTS_FULL); the companion's card 403
                                             AUTHOR_MISMATCH; an unknown one 409 BLUEPRINT_NOT_FOUND

The fixtures' dates move to the days up to yesterday, the market's wallet is the one wallet and the
work's versions the world's (sim/world_state.py). Every document carries what the partner must never see (unshared entries, instance ids, private
notes, excerpts of undelivered versions); the desktop's scrubbers cut them. The partner's writes
are kept in the state folder's wardrobe-outing.json, so they outlive a restart of the service.
Other families extend the shares list through SHARES (a list of share entries, newest first); the
share inbox of sim/phone_social.py is listed with them under data.items.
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

STATE_FILE = "wardrobe-outing.json"
MOST_SUGGESTIONS = 3
MOST_ACTIVE_BLUEPRINTS = 6

WARDROBE = {
    "outfit": {
        "homewear": {"style": "亚麻宽松家居服", "item": {"item_instance_id": "inst-linen-01", "name": "亚麻家居服"}},
        "outdoor": {"style": "海军蓝针织开衫", "item": {"item_instance_id": "inst-cardigan-02", "name": "针织开衫"}},
    },
    "accessories": {
        "hairband": {"style": "米白细发带", "item": {"item_instance_id": "inst-band-03", "name": "细发带"}},
        "hairclip": {},
    },
    "season_textiles": {"blanket": {"season": "spring_autumn"}, "cushion": {"season": "summer"}},
    "related_owned_items": [{"item_instance_id": "inst-scarf-04", "name": "旧围巾", "acquired": "雾汀旧货摊"}, "stray"],
    "pairing_note": "其实开衫是想等你来的那天穿的",
}

POCKET_LISTS = {
    "playlist": [
        {"title": "海边的第一首歌", "status": "active", "shared": True},
        {"title": "只在雨夜听的曲子", "status": "active", "shared": False, "private_note": "想你的时候听"},
        {"title": "字符串的公开", "status": "resting", "shared": "true"},
    ],
    "favorites": [
        {"title": "旧书店的猫", "status": "saved_unread", "shared": True},
        {"title": "", "status": "reviewed", "shared": True},
    ],
    "want_to_try": [
        {"title": "清晨去码头看渔船", "status": "paused", "shared": True},
        {"title": "学做海盐柠檬挞", "status": "done", "shared": True},
        {"title": "一个人去灯塔", "status": "active", "shared": False},
    ],
}

# One work with several delivered versions (the world's, sim/world_works.py); its version texts by id.
TIDE = "work-tide"
TIDE_VERSIONS = {vid: {"version_number": n, "text": text}
                 for n, (vid, text) in enumerate(world_works.work(TIDE)["versions"], start=1)}
LAMP = "work-lamp"
# The fixtures' dates are written as of this day's eve; they move to the days up to yesterday.
FIXTURE_DAY = "2025-05-02"


def dated(entries):
    return world_clock.shift_dates(entries, FIXTURE_DAY)


SHARES = [
    {"share_id": "share-tide-3", "state": "LOCAL_DELIVERED", "delivered": True, "title": "潮汐笔记 · 第三稿",
     "text": TIDE_VERSIONS["ver-tide-3"]["text"], "updated_at": "2025-04-30T20:00:00+08:00",
     "source": {"artifact_id": TIDE, "version_id": "ver-tide-3"}},
    {"share_id": "share-tide-1", "state": "LOCAL_DELIVERED", "delivered": True, "title": "",
     "text": TIDE_VERSIONS["ver-tide-1"]["text"], "updated_at": "2025-04-20T09:30:00+08:00",
     "source": {"artifact_id": TIDE, "version_id": "ver-tide-1"}},
    {"share_id": "share-lamp-1", "state": "LOCAL_DELIVERED", "delivered": True, "title": "灯塔随笔",
     "text": "灯塔的光一圈一圈。", "updated_at": "2025-04-26T21:00:00+08:00",
     "source": {"artifact_id": LAMP, "version_id": "ver-lamp-1"}},
    {"share_id": "share-tide-2", "state": "LOCAL_DELIVERED", "delivered": True, "title": "潮汐笔记 · 第二稿",
     "text": TIDE_VERSIONS["ver-tide-2"]["text"], "updated_at": "2025-04-25T22:15:00+08:00",
     "source": {"artifact_id": TIDE, "version_id": "ver-tide-2"}},
    {"share_id": "share-tide-2-again", "state": "LOCAL_DELIVERED", "delivered": True, "title": "潮汐笔记 · 第二稿（重寄）",
     "text": TIDE_VERSIONS["ver-tide-2"]["text"], "updated_at": "2025-04-27T08:00:00+08:00",
     "source": {"artifact_id": TIDE, "version_id": "ver-tide-2"}},
    {"share_id": "share-tide-4", "state": "LOCAL_DELIVERED", "delivered": True, "text_withheld": True,
     "title": "潮汐笔记 · 第四稿", "updated_at": "2025-05-01T07:00:00+08:00",
     "source": {"artifact_id": TIDE, "version_id": "ver-tide-4"}},
    {"share_id": "share-lamp-2", "state": "QUEUED", "delivered": False, "title": "灯塔随笔 · 续",
     "text": "还在路上的第二稿。", "updated_at": "2025-05-01T08:00:00+08:00",
     "source": {"artifact_id": LAMP, "version_id": "ver-lamp-2"}},
]

DELIVERED_VERSIONS = set(world_works.DELIVERED_VERSIONS) & set(TIDE_VERSIONS)

BENCH_VISITS = [
    {"visit_id": "visit-1", "place_id": "harbor-bench", "place_name": "码头长椅", "note": "看了一会儿归港的船",
     "visited_at": "2025-04-30T17:40:00+08:00", "shared": True, "mood_private": "有点想家"},
    {"visit_id": "visit-2", "place_id": "cliff-bench", "place_name": "崖边长椅", "note": "一个人坐到天黑",
     "visited_at": "2025-04-29T19:10:00+08:00", "shared": False},
]

FEATURED_SLOTS = [
    {"slot_index": 0, "book_code": "bk-sea", "title": "《海风与旧灯塔》", "window_line": "店主手写：适合雨天读"},
    {"slot_index": 1, "book_code": "bk-cat", "title": "书店的猫", "window_line": "本周新到的绘本"},
    {"slot_index": 2, "book_code": "bk-map", "title": "雾汀旧地图集", "window_line": "附手绘街区图"},
]

BOOKMARKS = [
    {"book_code": "bk-cat", "title": "书店的猫", "shared": True, "updated_at": "2025-04-28T10:00:00+08:00",
     "private_reason": "想起小时候的猫"},
    {"book_code": "bk-map", "title": "雾汀旧地图集", "shared": False},
]

WALKS = [
    {"route_id": "walk-1", "title": "傍晚的防波堤", "stops": [{"name": "码头"}, {"name": "防波堤"}, {"name": "灯塔"}],
     "photo_status": "available", "caption": "风很大，但很好看", "shared": True,
     "updated_at": "2025-04-30T18:30:00+08:00", "album_id": "album-private-7"},
    {"route_id": "walk-2", "title": "清晨菜市场", "stops": ["鱼摊", "面包房"], "photo_status": "none", "shared": True,
     "updated_at": "2025-04-29T07:30:00+08:00"},
    {"route_id": "walk-3", "title": "深夜独自走的那条路", "stops": [{"name": "坡道"}], "photo_status": "withheld",
     "caption": "不想说", "shared": False},
]

STALLS = [
    {"stall_code": "stall-lantern", "title": "纸灯笼摊", "scene": "一排暖黄的纸灯笼在风里轻轻晃", "suggested_virtual_jpy": 300},
    {"stall_code": "stall-shaved-ice", "title": "刨冰摊", "scene": "海盐柠檬口味最受欢迎", "suggested_virtual_jpy": 150},
    {"stall_code": "stall-glass", "title": "玻璃浮球摊", "scene": "老渔民手作的玻璃浮球"},
]

WISHES = [
    {"wish_id": "wish-1", "stall_code": "stall-lantern", "stall_title": "纸灯笼摊", "budget_cap_jpy": 500,
     "shared": True, "updated_at": "2025-04-30T12:00:00+08:00"},
    {"wish_id": "wish-2", "stall_code": "stall-glass", "stall_title": "玻璃浮球摊", "shared": True},
    {"wish_id": "wish-3", "stall_code": "stall-shaved-ice", "stall_title": "刨冰摊", "budget_cap_jpy": 200, "shared": False},
]

EXHIBITS = [
    {"exhibit_id": "ex-1", "artifact_id": TIDE, "version_id": "ver-tide-3", "version_number": 3, "title": "潮汐笔记",
     "status": "available", "excerpt_basis": "delivered_share_text", "excerpt": TIDE_VERSIONS["ver-tide-3"]["text"],
     "wall_caption": "写给一起看海的人", "delivered_share_id": "share-tide-3",
     "delivered_at": "2025-04-30T20:00:00+08:00", "curated_at": "2025-05-01T09:00:00+08:00"},
    {"exhibit_id": "ex-2", "artifact_id": TIDE, "version_id": "ver-tide-4", "title": "潮汐笔记 · 第四稿",
     "status": "withheld", "reason_code": "VERSION_NOT_DELIVERED", "excerpt": TIDE_VERSIONS["ver-tide-4"]["text"],
     "wall_caption": "还没想好展签", "curated_at": "2025-05-01T09:05:00+08:00"},
    {"exhibit_id": "ex-3", "artifact_id": LAMP, "version_id": "ver-lamp-1", "title": "灯塔随笔", "status": "available",
     "excerpt_basis": "source_work_body", "excerpt": "源稿正文，不该展出", "curated_at": "2025-05-01T09:10:00+08:00"},
]

HER_BLUEPRINT = {"blueprint_id": "bp-her-1", "title": "坡道尽头的小茶屋", "sketch_note": "木窗、两把椅子、一盏暖灯",
                 "intended_use": "下雨天躲雨喝茶", "author_side": "her", "status": "ACTIVE",
                 "created_at": "2025-04-27T15:00:00+08:00"}


def _text(body, key):
    value = body.get(key) if isinstance(body, dict) else None
    return value if isinstance(value, str) else ""


def _refuse(status, code, reason):
    return json_reply({"ok": False, "reason": reason, "reason_code": code}, status)


def shares_document(query):
    try:
        limit = int((parse_qs(query).get("limit") or ["60"])[0])
    except ValueError:
        limit = 60
    return {"ok": True, "data": {"shares": dated(SHARES[:max(0, limit)])}}


def revisit_side(version_id):
    version = TIDE_VERSIONS[version_id]
    if version_id not in DELIVERED_VERSIONS:
        # what the real service holds of a version it never delivered; the desktop must withhold it
        return {"version_id": version_id, "version_number": version["version_number"], "status": "withheld",
                "reason_code": "VERSION_NOT_DELIVERED", "excerpt_basis": "source_work_body",
                "excerpt": version["text"], "excerpt_chars": len(version["text"]), "content_sha256": "f" * 64}
    return {"version_id": version_id, "version_number": version["version_number"], "status": "available",
            "excerpt_basis": "delivered_share_text", "excerpt": version["text"],
            "excerpt_chars": len(version["text"]), "content_sha256": "%064x" % version["version_number"],
            "source_work_body_included": True}


def work_revisit(query):
    args = {k: v[0] for k, v in parse_qs(query, keep_blank_values=True).items()}
    artifact, left, right = (args.get(k, "") for k in ("artifact_id", "left_version_id", "right_version_id"))
    if any(s["share_id"] == artifact for s in SHARES):
        return _refuse(422, "SHARE_ENVELOPE_NOT_A_PROJECT", "a share is not a work")
    if artifact != TIDE:
        return _refuse(422, "NOT_A_PROJECT", "no such work")
    if left == right:
        return _refuse(422, "VERSIONS_NOT_DISTINCT", "pick two versions")
    if left not in TIDE_VERSIONS or right not in TIDE_VERSIONS:
        return _refuse(422, "VERSION_NOT_IN_ARTIFACT", "version of another work")
    sides = {"left": revisit_side(left), "right": revisit_side(right)}
    both = left in DELIVERED_VERSIONS and right in DELIVERED_VERSIONS
    changed = TIDE_VERSIONS[left]["text"] != TIDE_VERSIONS[right]["text"] if both else None
    return json_reply({"ok": True, "data": {"artifact_id": TIDE, "versions": sides,
                                            "comparison": {"changed": changed, "basis": "delivered_share_text"}}})


def routes(service, home):
    lock = threading.Lock()
    path = os.path.join(service.state_dir, STATE_FILE)

    def load():
        doc = read_json_object(path)
        doc.setdefault("suggestions", [])
        doc.setdefault("window_note", None)
        doc.setdefault("market_tip", None)
        doc.setdefault("blueprints", [])
        return doc

    def save(doc):
        write_json(path, doc, indent=2, mode=0o600)

    def now():
        return rfc3339(time.time())

    # ---- the wardrobe and the pocket lists ----

    def wardrobe(request):
        return json_reply({"ok": True, "data": WARDROBE})

    def pocket_document(doc):
        return {"lists": POCKET_LISTS, "partner_suggestions": doc["suggestions"], "private_draft_count": 2}

    def pocket_lists(request):
        with lock:
            doc = load()
        return json_reply({"ok": True, "data": pocket_document(doc)})

    def set_suggestions(request):
        body = request.json if isinstance(request.json, dict) else {}
        if body.get("action") != "set_partner_suggestions":
            return _refuse(400, "UNKNOWN_ACTION", "unknown action")
        cards = body.get("suggestions")
        if not isinstance(cards, list) or not all(isinstance(c, dict) and _text(c, "title") for c in cards):
            return _refuse(400, "BAD_SUGGESTIONS", "suggestions must be cards with titles")
        if len(cards) > MOST_SUGGESTIONS:
            return _refuse(409, "TOO_MANY_SUGGESTIONS", "three cards at most")
        kept = [dict({"title": c["title"], "note": _text(c, "note")}, suggested_at=now()) for c in cards]
        with lock:
            doc = load()
            doc["suggestions"] = kept
            save(doc)
        return json_reply({"ok": True, "status": "saved" if kept else "cleared", "data": pocket_document(doc)})

    # ---- shares and the side-by-side revisit ----

    def shares(request):
        # The delivered shares under shares; under items every share there is: the share inbox of
        # sim/phone_social.py, then the delivered ones (a reader taking the first list of items,
        # shares, entries sees them all).
        doc = shares_document(request.query)
        if getattr(service, "share_inbox", None):
            doc["data"]["items"] = service.share_inbox() + doc["data"]["shares"]
        return json_reply(doc)

    def revisit(request):
        return work_revisit(request.query)

    # ---- outing places ----

    def bench_document(doc):
        return {
            "bench": {"visits": dated(BENCH_VISITS), "candidate_places": [
                {"place_id": "harbor-bench", "name": "码头长椅"}, {"place_id": "cliff-bench", "name": "崖边长椅"},
                {"place_id": "park-bench", "name": "小公园长椅"}, {"place_id": "pier-end", "name": "栈桥尽头"}]},
            "bookstore_window": {"featured_slots": FEATURED_SLOTS, "her_bookmarks": dated(BOOKMARKS),
                                 "partner_window_note": doc["window_note"], "bookstore_in_world": True},
        }

    def market_document(doc):
        return {
            "routes": dated(WALKS),
            "festival_market": {"stalls": STALLS, "wallet_status": "available",
                                "balance_jpy": service.world.wallet().summary()["balance"],
                                "her_wishes": dated(WISHES), "partner_market_tip": doc["market_tip"]},
        }

    def gallery_document(doc):
        return {
            "gallery": {"exhibits": dated(EXHIBITS)},
            "place_blueprints": {"cards": [dated(HER_BLUEPRINT)] + doc["blueprints"], "active_limit": MOST_ACTIVE_BLUEPRINTS},
        }

    def read(document):
        def handler(request):
            with lock:
                doc = load()
            return json_reply({"ok": True, "data": document(doc)})
        return handler

    def write(change, document):
        """A POST: change(body, doc) returns a refusal or None (doc changed and saved)."""
        def handler(request):
            body = request.json if isinstance(request.json, dict) else {}
            with lock:
                doc = load()
                refused = change(body, doc)
                if refused is not None:
                    return refused
                save(doc)
            return json_reply({"ok": True, "status": body.get("action", ""), "data": document(doc)})
        return handler

    def partner_entry(key, clear_action, set_action, read_entry):
        """The partner's one note or tip: cleared by clear_action (the action alone), set by
        set_action to what read_entry makes of the body (None: refused)."""
        def change(body, doc):
            action = body.get("action")
            if action == clear_action and set(body) == {"action"}:
                doc[key] = None
                return None
            if action != set_action:
                return _refuse(400, "UNKNOWN_ACTION", "unknown action")
            entry = read_entry(body)
            if entry is None:
                return _refuse(400, "BAD_" + key.upper(), "not a valid " + key.replace("_", " "))
            doc[key] = dict(entry, updated_at=now())
            return None
        return change

    def window_note(body):
        slot = body.get("slot_index")
        if not isinstance(slot, int) or isinstance(slot, bool) or not 0 <= slot <= 2 or not _text(body, "note"):
            return None
        return {"slot_index": slot, "note": body["note"]}

    def market_tip(body):
        stall = _text(body, "stall_code")
        if not any(s["stall_code"] == stall for s in STALLS) or not _text(body, "tip"):
            return None
        return {"stall_code": stall, "tip": body["tip"]}

    bench_change = partner_entry("window_note", "clear_partner_window_note", "set_partner_window_note", window_note)
    market_change = partner_entry("market_tip", "clear_partner_market_tip", "set_partner_market_tip", market_tip)

    def blueprint_change(body, doc):
        action = body.get("action")
        if body.get("author_side") != "partner":
            return _refuse(400, "AUTHOR_SIDE_REQUIRED", "author_side must be partner")
        wanted = _text(body, "blueprint_id")
        if wanted == HER_BLUEPRINT["blueprint_id"]:
            return _refuse(403, "AUTHOR_MISMATCH", "the companion's card")
        card = next((c for c in doc["blueprints"] if c["blueprint_id"] == wanted), None)
        if action == "archive_blueprint":
            if card is None:
                return _refuse(409, "BLUEPRINT_NOT_FOUND", "no such blueprint")
            card.update(status="ARCHIVED", updated_at=now())
            return None
        if action != "upsert_blueprint":
            return _refuse(400, "UNKNOWN_ACTION", "unknown action")
        fields = {k: _text(body, k) for k in ("title", "sketch_note", "intended_use")}
        if not all(fields.values()):
            return _refuse(400, "BAD_BLUEPRINT", "title, sketch_note and intended_use")
        if wanted and card is None:
            return _refuse(409, "BLUEPRINT_NOT_FOUND", "no such blueprint")
        if card is not None:
            card.update(fields, updated_at=now())
            return None
        active = 1 + sum(1 for c in doc["blueprints"] if c["status"] == "ACTIVE")
        if active >= MOST_ACTIVE_BLUEPRINTS:
            return _refuse(409, "BLUEPRINTS_FULL", "six active blueprints at most")
        doc["blueprints"].append(dict(fields, blueprint_id="bp-" + secrets.token_hex(4), author_side="partner",
                                      status="ACTIVE", created_at=now(), updated_at=now()))
        return None

    outing = "/api/phone/outing/"
    return {
        ("GET", "/api/phone/home/wardrobe"): wardrobe,
        ("GET", "/api/phone/pocket/lists"): pocket_lists,
        ("POST", "/api/phone/pocket/lists"): set_suggestions,
        ("GET", "/api/phone/shares"): shares,
        ("GET", "/api/phone/pocket/work-revisit"): revisit,
        ("GET", outing + "bench-bookstore"): read(bench_document),
        ("POST", outing + "bench-bookstore"): write(bench_change, bench_document),
        ("GET", outing + "routes-market"): read(market_document),
        ("POST", outing + "routes-market"): write(market_change, market_document),
        ("GET", outing + "gallery-blueprint"): read(gallery_document),
        ("POST", outing + "gallery-blueprint"): write(blueprint_change, gallery_document),
    }
