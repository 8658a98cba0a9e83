"""The stand-in day service's everyday home and body paths.

  GET  /api/phone/home/workbench        the paused-work tray: counts, and the private notes and
                                        titles of what lies on it
  GET  /api/phone/home/curios           bought items with where and when they came and where
                                        they stand now
  GET  /api/phone/home/trio-exchange    the exchange box: the companion's picks (one delivered,
                                        one still on its way, with private titles and sources)
                                        and the partner's picks
  GET  /api/phone/home/reunion-anchor   the room compared with the last captured anchor
  GET  /api/phone/home/recipes          the companion's recipe card and the partner's
  GET  /api/phone/home/tentative-plans  the formal day plan (with six private members) and the
                                        tentative plans of both sides
  GET  /api/phone/body/somatic          the four bodily signals, following the care slots
  GET  /api/phone/body/garment-window   the window sash and the coat drying on its hook
  GET  /api/phone/body/care-offering    the drink and cushion slots
  POST /api/phone/reunion, /api/phone/home/reunion-anchor
                                        {"action": "capture"}: keeps the room as it is now
  POST /api/phone/home/trio-exchange    {"action": "set_partner_picks", "partner_picks"}
  POST /api/phone/home/recipes          {"action": "upsert", "title", "memo", "author_side",
                                        "recipe_id"?}: a new card, or one of the partner's changed
  POST /api/phone/home/tentative-plans  {"action": "propose" | "reschedule" | "drop", ...}
  POST /api/phone/body/care-offering    {"action": "offer" | "withdraw", "slot", ...}

The partner's picks, recipe cards, plans, the care slots and the anchor are kept in
<state>/home-body.json. scenario.json settings:
  "room_changed": true       the room has moved on since the morning: the book is two pages on, one
                             more share has been delivered, a coaster was bought for the kitchen
                             and the shell chime moved from the living room to the balcony (a
                             capture taken before shows these as the reunion's changes)
  "subject_takes_care": true the companion has taken what the partner offered: the drink is in
                             her hand, the cushion in use; a withdraw is refused SUBJECT_HAS_TOUCHED
                             and a new offer for that slot CARE_SLOT_LOCKED_BY_SUBJECT
  "care_refusal": CODE       every care write is refused with this reason_code (the desktop knows
                             SUBJECT_HAS_TOUCHED, LOCAL_POSITION_UNSTABLE, NO_DECLARED_DESK_SURFACE,
                             LOCAL_POSITION_UNREADABLE and CARE_SLOT_LOCKED_BY_SUBJECT)
Writes the service cannot take are refused with ok false and a reason_code (never 404, which
would read as a missing interface).
"""

import os
import secrets
import threading
import time

import world_clock
import world_wallet
import world_works
from day_turn_state import rfc3339
from stand_in import json_reply, read_json_object, write_json

STATE_FILE = "home-body.json"
MOST_RECIPES = 12
DRINK_COOLS_SECONDS = 30 * 60

# The curios of the room (name, catalog id, days since bought, price, the area it stands in) are the
# wallet's purchases (sim/world_wallet.py).
CURIOS = world_wallet.CURIOS
NEW_CURIO = ("手织杯垫", "shop-knit-coaster", 0, 260, "kitchen")
MOVED_CURIO = ("贝壳风铃", "balcony")

PAGES_ON = 2  # how far the book moved on when the room changed
BASE_DELIVERED = 3

SUBJECT_RECIPE = {"recipe_id": "rcp-her-1", "title": "桂花乌龙", "memo": "水开后晾一会儿再冲，加两颗干桂花。",
                  "author_side": "subject", "private_note": "上次给你泡得太浓了"}

SUBJECT_PLAN = {"plan_id": "tp-her-1", "title": "傍晚去码头看归船", "window_note": "周六日落前后",
                "status": "TENTATIVE", "proposer": "subject"}


def local_minutes(seconds):
    return world_clock.town_time(seconds).strftime("%Y-%m-%dT%H:%M:%S%z")


def book_on_desk(service):
    """The page and page count of the book on the desk: the bound reading's, else the world's."""
    reading = service.works.current_reading()
    if reading:
        return reading["page"], reading["pages"]
    return world_works.READING["bookmark_page"], len(world_works.READING["pages"])


def room_now(service):
    """The room as it stands: the reading page, the delivered shares and each curio's area."""
    changed = service.settings().get("room_changed") is True
    items = {name: area for name, _, _, _, area in CURIOS}
    if changed:
        items[NEW_CURIO[0]] = NEW_CURIO[4]
        items[MOVED_CURIO[0]] = MOVED_CURIO[1]
    page, pages = book_on_desk(service)
    return {"page": min(pages, page + PAGES_ON) if changed else page,
            "delivered": BASE_DELIVERED + (1 if changed else 0), "items": items}


def curios_document(service, now):
    room = room_now(service)
    listed = CURIOS + ([NEW_CURIO] if NEW_CURIO[0] in room["items"] else [])
    return {"items": [
        {"name": name, "catalog_item_id": catalog_id,
         "acquired": {"acquired_at": rfc3339(now - days * 86400 - 3600), "price": price, "currency": world_wallet.CURRENCY,
                      "ledger_ref": "ledger/" + catalog_id},
         "position": {"carried": False, "status": "available", "area_id": room["items"][name]}}
        for name, catalog_id, days, price, _ in listed]}


def reunion_document(anchor, room):
    if not anchor:
        return {"has_anchor": False, "anchor": None, "at_home": True}
    kept = anchor["items"]
    moved = [{"name": name, "from": kept[name], "to": area}
             for name, area in room["items"].items() if name in kept and kept[name] != area]
    return {
        "has_anchor": True, "at_home": True,
        "anchor": {"captured_at_local": local_minutes(anchor["captured_at"]), "captured_at": rfc3339(anchor["captured_at"])},
        "reading": {"comparable": True, "page_delta": room["page"] - anchor["page"], "current": {"page": room["page"]},
                    "anchor": {"page": anchor["page"]}},
        "delivered": {"comparable": True, "new_count": max(0, room["delivered"] - anchor["delivered"]),
                      "current_count": room["delivered"]},
        "items": {"comparable": True, "new_count": len([n for n in room["items"] if n not in kept]), "moved": moved},
        "private_room_snapshot": {"page": anchor["page"], "items": kept},
    }


def workbench_document(now, works_listed):
    """The paused-work tray: the world's pictures and clippings, and its manuscript when the works
    pages hold it (works_listed: their ids)."""
    bench = world_works.WORKBENCH
    return {
        "schema": "velkin.workbench.v1", "state": "paused", "has_materials": True,
        "counts": world_works.workbench_counts(works_listed), "status": "available",
        "updated_at": rfc3339(now - 2 * 3600),
        "notes": bench["notes"], "titles": bench["images"] + bench["clippings"],
        "materials": [{"title": title, "path": "/workbench/clips/%d.png" % n} for n, title in enumerate(bench["clippings"], 1)],
        "resume_hint": bench["resume_hint"],
    }


def trio_document(doc, now):
    return {
        "no_obligation": False,
        "her": {"picks": [
            {"pick_id": "her-1", "state": "LOCAL_DELIVERED", "status": "available", "title": "雨后的石阶",
             "text": "雨后石阶上的青苔，踩上去软软的", "delivered_at": rfc3339(now - 86400),
             "source_ref": "share/rain-steps", "source_artifact_id": "art-11"},
            {"pick_id": "her-2", "state": "QUEUED", "status": "available", "title": "还没送到的那样",
             "text": "还在路上的一样小东西", "defer_condition": "等晚上再给"},
        ]},
        "partner": {"picks": doc["picks"]},
    }


def recipes_document(doc):
    return {"recipes": [SUBJECT_RECIPE] + doc["recipes"],
            "reference": {"status": "available", "count": 3, "pantry_items": ["干桂花", "乌龙茶", "蜂蜜"]}}


def plans_document(doc):
    return {
        "view": "subject_full", "auto_hijack_activity": True,
        "arrangements": {"status": "available", "plan_count": 3, "plan_titles": ["整理旧信", "去书店", "写灯塔那章"],
                         "plans_detail": [{"title": "整理旧信", "at": "10:00"}], "source_refs": ["plan/today"],
                         "resume_point": "第三段", "memo": "下午想安静一点", "work_refs": ["work-lighthouse"]},
        "tentative_plans": [SUBJECT_PLAN] + doc["plans"],
    }


def drink_temperature(offered_at, now):
    left = DRINK_COOLS_SECONDS - (now - offered_at)
    if left <= 0:
        return "room_temp"
    return "warm" if left > DRINK_COOLS_SECONDS / 2 else "tepid"


def slot_view(slot, taken, now):
    """A kept offer as the care document shows it (None for an empty slot)."""
    if not slot:
        return None
    view = {k: slot[k] for k in ("kind", "actor_side", "position", "state")}
    view.update(offered_at=rfc3339(slot["offered_at"]), updated_at=rfc3339(slot["offered_at"]),
                label_cn="坐垫" if slot["kind"] == "floor_cushion" else {"warm_water": "温水", "hot_tea": "热茶"}[slot["kind"]],
                location_match=True)
    if slot["state"] == "available" and taken:
        view["state"] = "in_use" if slot["slot"] == "cushion" else "taken"
    if slot["slot"] == "drink":
        view["temperature"] = {"band": drink_temperature(slot["offered_at"], now)}
    else:
        view["support_active"] = view["state"] == "in_use"
    return view


def somatic_document(care):
    drink, cushion = care["drink"], care["cushion"]
    tactile = {"status": "none"}
    if drink and drink["state"] == "taken":
        tactile = {"status": "available", "quality": "held_warm_contact"}
    elif drink and drink["state"] == "available":
        tactile = {"status": "available", "quality": "reachable_room_temp_object"
                   if drink["temperature"]["band"] == "room_temp" else "reachable_warm_object"}
    posture = "supported_local_cushion" if cushion and cushion["state"] == "in_use" else "seated_support_unverified"
    return {
        "modalities": {
            "thermal": {"status": "available", "quality": "cool", "salience": "mild"},
            "moisture": {"status": "available", "quality": "damp"},
            "posture": {"status": "available", "quality": posture},
            "tactile": tactile,
        },
        "body": {"needs": {"thirst": "mild"}},
        "private_body_note": "肩膀有点酸，不想说",
    }


def garment_window_document():
    return {
        "window": {"state": "ajar"},
        "garment": {"status": "available", "label": "灰蓝色风衣", "garment_id": "coat-blue", "state": "hanging",
                    "dryness": "damp", "hang_position": "玄关衣钩", "drying": {"remaining_seconds": 1500}},
    }


def routes(service, home):
    lock = threading.Lock()
    path = os.path.join(service.state_dir, STATE_FILE)

    def load():
        return read_json_object(path, picks=[], recipes=[], plans=[], care={"drink": None, "cushion": None},
                                anchor=None)

    def read(document):
        def handler(request):
            with lock:
                doc = load()
            return json_reply({"ok": True, "data": document(doc, time.time())})
        return handler

    def refused(code):
        return json_reply({"ok": False, "reason_code": code})

    def care_now(doc, now):
        taken = service.settings().get("subject_takes_care") is True
        return {slot: slot_view(doc["care"].get(slot), taken, now) for slot in ("drink", "cushion")}

    def write(change, document, more=None):
        """A write under the lock: change(doc, body, now) gives (status, None) or (None, code); the
        reply carries the document after it, and more(request, now)'s members when given."""
        def handler(request):
            now = time.time()
            with lock:
                doc = load()
                status, code = change(doc, request.json, now)
                if code:
                    return refused(code)
                write_json(path, doc)
                data = document(doc, now)
            reply = {"ok": True, "status": status, "data": data}
            reply.update(more(request, now) if more else {})
            return json_reply(reply)
        return handler

    def capture(doc, body, now):
        if body.get("action") != "capture":
            return None, "UNKNOWN_ACTION"
        room = room_now(service)
        doc["anchor"] = {"captured_at": now, "page": room["page"], "delivered": room["delivered"],
                         "items": room["items"]}
        return "captured", None

    def set_picks(doc, body, now):
        picks = body.get("partner_picks")
        if body.get("action") != "set_partner_picks" or not isinstance(picks, list):
            return None, "UNKNOWN_ACTION"
        if len(picks) > 3:
            return None, "TRIO_PICKS_TOO_MANY"
        doc["picks"] = [{"title": p.get("title", ""), "description": p.get("description", ""),
                         "placed_at": rfc3339(now)} for p in picks if isinstance(p, dict)]
        return "saved", None

    def upsert_recipe(doc, body, now):
        if body.get("action") != "upsert" or body.get("author_side") != "partner":
            return None, "UNKNOWN_ACTION"
        card_id = body.get("recipe_id")
        if card_id:
            if card_id == SUBJECT_RECIPE["recipe_id"]:
                return None, "RECIPE_NOT_PARTNERS"
            card = next((r for r in doc["recipes"] if r["recipe_id"] == card_id), None)
            if card is None:
                return None, "RECIPE_NOT_FOUND"
            card.update(title=body.get("title", ""), memo=body.get("memo", ""), updated_at=rfc3339(now))
            return "updated", None
        if len(doc["recipes"]) + 1 >= MOST_RECIPES:
            return None, "RECIPE_BOOK_FULL"
        doc["recipes"].append({"recipe_id": "rcp-" + secrets.token_hex(4), "title": body.get("title", ""),
                               "memo": body.get("memo", ""), "author_side": "partner", "updated_at": rfc3339(now)})
        return "added", None

    def partner_plan(doc, body):
        plan = next((p for p in doc["plans"] if p["plan_id"] == body.get("plan_id")), None)
        if plan is None:
            return None, ("PLAN_NOT_PARTNERS" if body.get("plan_id") == SUBJECT_PLAN["plan_id"] else "PLAN_NOT_FOUND")
        if plan["status"] == "DROPPED":
            return None, "PLAN_ALREADY_DROPPED"
        return plan, None

    def change_plan(doc, body, now):
        action = body.get("action")
        if action == "propose":
            plan = {"plan_id": "tp-" + secrets.token_hex(4), "title": body.get("title", ""), "status": "TENTATIVE",
                    "proposer": body.get("proposer", ""), "created_at": rfc3339(now)}
            if body.get("window_note"):
                plan["window_note"] = body["window_note"]
            doc["plans"].append(plan)
            return "proposed", None
        if action not in ("reschedule", "drop"):
            return None, "UNKNOWN_ACTION"
        plan, code = partner_plan(doc, body)
        if code:
            return None, code
        if action == "drop":
            plan["status"] = "DROPPED"
            return "dropped", None
        plan.update(status="RESCHEDULED", window_note=body.get("window_note", ""))
        return "rescheduled", None

    def change_care(doc, body, now):
        scripted = service.settings().get("care_refusal")
        if isinstance(scripted, str) and scripted:
            return None, scripted
        slot = body.get("slot")
        if slot not in ("drink", "cushion"):
            return None, "CARE_SLOT_INVALID"
        kept = doc["care"].get(slot)
        touched = bool(kept) and kept["state"] == "available" and service.settings().get("subject_takes_care") is True
        if body.get("action") == "offer":
            if touched:
                return None, "CARE_SLOT_LOCKED_BY_SUBJECT"
            doc["care"][slot] = {"slot": slot, "kind": body.get("kind"), "actor_side": body.get("actor_side"),
                                 "position": body.get("position"), "state": "available", "offered_at": now}
            return "offered", None
        if body.get("action") != "withdraw":
            return None, "UNKNOWN_ACTION"
        if not kept or kept["state"] != "available":
            return None, "CARE_SLOT_EMPTY"
        if touched:
            return None, "SUBJECT_HAS_TOUCHED"
        kept["state"] = "withdrawn"
        return "withdrawn", None

    def reunion(doc, now):
        return reunion_document(doc["anchor"], room_now(service))

    # The quit hook posts a capture too: its reply names the path and the capture time.
    reunion_capture = write(capture, reunion, lambda request, now: {"path": request.path,
                                                                    "captured_at_ms": int(now * 1000)})

    def care(doc, now):
        return care_now(doc, now)

    return {
        ("GET", "/api/phone/home/workbench"): read(lambda doc, now: workbench_document(now, service.works.listed())),
        ("GET", "/api/phone/home/curios"): read(lambda doc, now: curios_document(service, now)),
        ("GET", "/api/phone/home/trio-exchange"): read(trio_document),
        ("GET", "/api/phone/home/reunion-anchor"): read(reunion),
        ("GET", "/api/phone/home/recipes"): read(lambda doc, now: recipes_document(doc)),
        ("GET", "/api/phone/home/tentative-plans"): read(lambda doc, now: plans_document(doc)),
        ("GET", "/api/phone/body/somatic"): read(lambda doc, now: somatic_document(care_now(doc, now))),
        ("GET", "/api/phone/body/garment-window"): read(lambda doc, now: garment_window_document()),
        ("GET", "/api/phone/body/care-offering"): read(care),
        ("POST", "/api/phone/reunion"): reunion_capture,
        ("POST", "/api/phone/home/reunion-anchor"): reunion_capture,
        ("POST", "/api/phone/home/trio-exchange"): write(set_picks, trio_document),
        ("POST", "/api/phone/home/recipes"): write(upsert_recipe, lambda doc, now: recipes_document(doc)),
        ("POST", "/api/phone/home/tentative-plans"): write(change_plan, lambda doc, now: plans_document(doc)),
        ("POST", "/api/phone/body/care-offering"): write(change_care, care),
    }
