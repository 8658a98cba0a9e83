"""The stand-in day service's living world: the town, the companion's inner spark and the home craft.

  GET  /api/phone/v05/living-town   the town: elevation map, presences, kitten, regulars, book box,
                                    bulletin board, season, sound and scent map
  GET  /api/phone/v05/inner-spark   public wishes, morning dream, fogged window, page notes, sparks
  GET  /api/phone/v05/home-craft    objects and their patina notes, arrangement proposals, moving
                                    cartons, postcards
  POST each of them                 {action, operation_key, ...}: the partner's writes, applied to
                                    the state and answered {ok, action, action_receipt: {action,
                                    reply_hint, note_cn}}; a mint adds postcard_id and
                                    postcard_png_base64 (a real 1x1 PNG)

The documents start from sim/fixtures/living_world/<module>.json (dates moved to now, the inner
spark's book the world's reading); the season, the solar term and where the companion is are the
one world's (sim/world_state.py) at every read. What the POSTs change is kept in
<home>/living-world.json (<home> is the day root the service serves, else its state folder), so a
write shows in the next GET. The fixtures carry what the desktop's privacy walk must drop (entries
with `shared` or `shared_with_partner` false, " API_Key " and `access_token` members,
`private_desires`, `unshared_dream`, `private_notes`) and one entry it keeps (`shared` "false").

A write needs a non-blank operation_key (400 MISSING_OPERATION_KEY) and a known action (400
UNKNOWN_ACTION); an id that names nothing gives 404, a second claim or a settled proposal 409.
Other refusals, 403s, 404s and 5xx come from scenario rules. Page notes tucked at a page stay out
of the document (only their number shows) until the reading reaches that page.
"""

import base64
import binascii
import copy
import json
import os
import secrets
import struct
import threading
import time
import zlib

import world_clock
import world_works
from stand_in import json_reply, write_json

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "living_world")
FIXTURE_DAY = "2025-10-15"  # the fixtures' dates move to the days up to yesterday
STATE_FILE = "living-world.json"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
_lock = threading.Lock()  # one write at a time changes the state file


class Refused(Exception):
    def __init__(self, status, code, reason):
        super().__init__(reason)
        self.status, self.code, self.reason = status, code, reason


def tiny_png():
    """A real 1x1 PNG of one warm paper-coloured pixel."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0)
    pixels = zlib.compress(b"\x00\xe8\xd5\xc4\xff")
    return PNG_SIGNATURE + chunk(b"IHDR", header) + chunk(b"IDAT", pixels) + chunk(b"IEND", b"")


def fixture(module):
    """A module's first document: its dates moved to now (the postcards' excepted), the book of the
    inner spark the world's reading (sim/world_works.py)."""
    with open(os.path.join(FIXTURES, module + ".json"), encoding="utf-8") as f:
        doc = json.load(f)
    if module == "inner_spark":
        book = world_works.READING
        for entry in doc.get("foreshadow_books", []):
            entry.update(book_title=book["title"], current_page=book["bookmark_page"], total_pages=len(book["pages"]))
    # The postcard wall keeps its cards' own dates and seasons: a card came from last autumn.
    return doc if module == "home_craft" else world_clock.shift_dates(doc, FIXTURE_DAY)


# ---- the one world in the living town (sim/world_state.py) ----

def season_solar(world):
    """The season as the desktop's season model tells it, from the world's date."""
    season = world.season()
    term, code = season["term"], season["code"]
    return {"season": code, "season_label_cn": world_clock.SEASON_LABEL_CN[code],
            "solar_term": {"term_name_cn": term["name_cn"], "is_term_day": term["days_since"] == 0,
                           "next_term_name_cn": term["next_name_cn"], "days_until_next_term": term["days_to_next"],
                           "sunlight_window": world_clock.SUNLIGHT_WINDOW[code],
                           "phenology_note_cn": world_clock.SEASON_SIGNS[code]["phenology_cn"]}}


def town_view(doc, world):
    view = copy.deepcopy(doc)
    signs = world_clock.SEASON_SIGNS[world.season()["code"]]
    solar = view.setdefault("season_solar", {})
    microclimate = solar.get("microclimate") if isinstance(solar.get("microclimate"), dict) else {}
    solar.update(season_solar(world), microclimate=dict(microclimate, blank_grove_tone_cn=signs["grove_cn"]))
    position = world.position()
    walk = position["walk"]
    view["ta_presence"] = {"location_id": position["place_id"], "location_name_cn": position["label_cn"],
                           "activity_cn": "在路上慢慢走" if walk else "在书桌前看书" if position["at_home"] else "在四处看看"}
    return view


def spark_view(doc, world):
    view = inner_spark_view(doc)
    season = world.season()
    term_name = season["term"]["name_cn"]
    view["seasonal_spark_note_cn"] = "%s前后，屋里的小念想也变得慢悠悠的" % term_name
    if isinstance(view.get("window_frost"), dict):
        view["window_frost"].update(season=season["code"], solar_term_name_cn=term_name)
    solar = view.get("season_solar") if isinstance(view.get("season_solar"), dict) else {}
    view["season_solar"] = dict(solar, season=season["code"], solar_term={"term_name_cn": term_name})
    return view


def load_state(home):
    try:
        with open(os.path.join(home, STATE_FILE), encoding="utf-8") as f:
            state = json.load(f)
    except (OSError, ValueError):
        state = {}
    if not isinstance(state, dict):
        state = {}
    for module in ("living_town", "inner_spark", "home_craft"):
        if not isinstance(state.get(module), dict):
            state[module] = fixture(module)
    return state


def new_id(prefix):
    return prefix + "-" + secrets.token_hex(4)


def find(entries, key, value, code, reason):
    for entry in entries:
        if isinstance(entry, dict) and entry.get(key) == value:
            return entry
    raise Refused(404, code, reason)


def receipt(action, reply_hint, note_cn, **extra):
    reply = {"ok": True, "action": action,
             "action_receipt": {"action": action, "reply_hint": reply_hint, "note_cn": note_cn, **extra}}
    reply.update(extra)
    return reply


# ---- the living town ----

def spot_name(doc, spot_id):
    spot = find(doc["elevation_map"]["spots"], "spot_id", spot_id, "SPOT_NOT_FOUND", "小镇上没有这个地点")
    return spot["name_cn"]


def move_partner(doc, body, status):
    spot = body.get("target_spot_id") or body.get("spot_id")
    name = spot_name(doc, spot)
    presence = doc["partner_presence"]
    presence.update({"location_id": spot, "location_name_cn": name,
                     "status": status or ("home" if spot == "home" else "in_town")})
    if isinstance(body.get("bringing_umbrella"), bool):
        presence["bringing_umbrella"] = body["bringing_umbrella"]
    return name


def town_move(doc, body):
    name = move_partner(doc, body, None)
    return receipt(body["action"], "已经走到%s了。" % name, "落脚点换到了%s" % name)


def town_invite(doc, body):
    name = move_partner(doc, body, "walking_together")
    return receipt(body["action"], "TA 说好，在%s碰头一起走。" % name, "约好顺路同行")


def town_visit(doc, body):
    name = move_partner(doc, body, "in_town")
    return receipt(body["action"], "在%s坐了一会儿。" % name, body.get("note_cn") or "去第三空间晃了一圈")


def town_claim_bag(doc, body):
    board = doc["chalkboard_and_favors"]
    if board.get("surplus_bag_already_claimed_today"):
        raise Refused(409, "SURPLUS_BAG_ALREADY_CLAIMED", "今天的半价面包袋已经领过了")
    board["surplus_bag_already_claimed_today"] = True
    return receipt(body["action"], "林师傅把最后一袋面包递了过来。", "领到雨夜半价面包袋")


def town_kitten(doc, body):
    kitten = doc["alley_kitten"]
    if body.get("interaction_kind") == "feed":
        kitten["feeding_count"] = int(kitten.get("feeding_count") or 0) + 1
    if body.get("nickname"):
        kitten["nickname"] = body["nickname"]
    return receipt(body["action"], "%s过来蹭了蹭手背。" % kitten.get("nickname", "小猫"), body.get("note_cn") or "和小猫打了招呼")


def town_favor(doc, body):
    regular = find(doc["regulars"], "regular_id", body["regular_id"], "REGULAR_NOT_FOUND", "镇上没有这位熟人")
    regular["familiarity_status"] = "熟面孔"
    doc["chalkboard_and_favors"]["favors"].append(
        {k: body[k] for k in ("regular_id", "favor_kind", "note_cn") if k in body})
    return receipt(body["action"], "%s笑着道了谢。" % regular.get("name_cn", "街坊"), "人情又厚了一层")


def town_leave_book(doc, body):
    spot = body.get("spot_id") or "old_bookshop"
    doc["drifting_bookbox"]["books"].append({
        "book_id": new_id("book"), "book_title": body["book_title"], "slip_note_cn": body["slip_note_cn"],
        "spot_id": spot, "spot_name_cn": spot_name(doc, spot),
        "status": "IN_BOX", "left_by_side": "partner", "margin_notes": []})
    return receipt(body["action"], "《%s》放进了漂流书箱。" % body["book_title"], "书箱里多了一本书")


def town_book(doc, body):
    book = find(doc["drifting_bookbox"]["books"], "book_id", body["book_id"], "BOOK_NOT_FOUND", "书箱里没有这本书")
    if body["op"] == "borrow":
        if str(book.get("status", "")).upper() == "BORROWED":
            raise Refused(409, "BOOK_ALREADY_BORROWED", "这本书已经被借走了")
        book.update({"status": "BORROWED", "borrowed_by_side": "partner"})
        return receipt(body["action"], "借走了《%s》。" % book.get("book_title", ""), "从漂流书箱借了一本书")
    book["status"] = "IN_BOX"
    book.pop("borrowed_by_side", None)
    if body.get("margin_note_cn"):
        book.setdefault("margin_notes", []).append({"margin_note_cn": body["margin_note_cn"], "author_side": "partner"})
    return receipt(body["action"], "《%s》放回了书箱。" % book.get("book_title", ""), "还书")


def town_bulletin(doc, body):
    notices = doc["bulletin_followups"]["notices"]
    followup = {"followup_cn": body["followup_cn"], "side": "partner"}
    if body.get("notice_id"):
        notice = find(notices, "notice_id", body["notice_id"], "NOTICE_NOT_FOUND", "布告栏上没有这条布告")
        notice.setdefault("followups", []).append(followup)
    else:
        notices.append({"notice_id": new_id("notice"), "title_cn": body.get("title_cn") or "街坊新话题",
                        "followups": [followup]})
    return receipt(body["action"], "后续贴上了布告栏。", "布告栏多了一句后续")


LIVING_TOWN = {
    "claim_surplus_bag": town_claim_bag,
    "visit_third_space": town_visit,
    "log_neighbor_favor": town_favor,
    "leave_drifting_book": town_leave_book,
    "greet_or_feed_kitten": town_kitten,
    "invite_walk_together": town_invite,
    "move_partner_to_spot": town_move,
    "post_bulletin_followup": town_bulletin,
    "borrow_or_annotate_drifting_book": town_book,
}


# ---- the inner spark ----

SPARK_SUMMARIES = {
    "hot_mug_ironing": "热茶杯把折角的信纸压平了",
    "same_bag_condensation": "冷饮和热包子放在一个袋子里，袋子起了一层水雾",
    "half_tangerine_offering": "桌上多了半只剥好的橘子",
}


def reading_book(doc, title):
    for book in doc["foreshadow_books"]:
        if book.get("book_title") == title:
            return book
    book = {"book_title": title, "current_page": 0, "revealed_notes": [], "tucked_notes": []}
    doc["foreshadow_books"].append(book)
    return book


def spark_tuck(doc, body):
    book = reading_book(doc, body["book_title"])
    book.setdefault("tucked_notes", []).append(
        {"page": body["target_page"], "note_text": body["note_text"], "item_kind": body.get("item_kind", "folded_slip")})
    for key in ("current_page", "total_pages"):
        if key in body:
            book[key] = body[key]
    return receipt(body["action"], "折纸条夹进了第 %d 页。" % body["target_page"], "书里多了一张折纸条")


def spark_advance(doc, body):
    book = reading_book(doc, body["book_title"])
    book["current_page"] = body["new_page"]
    if "total_pages" in body:
        book["total_pages"] = body["total_pages"]
    due = [n for n in book.get("tucked_notes", []) if n["page"] <= body["new_page"]]
    book["tucked_notes"] = [n for n in book.get("tucked_notes", []) if n["page"] > body["new_page"]]
    book.setdefault("revealed_notes", []).extend(due)
    return receipt(body["action"], "翻到了第 %d 页。" % body["new_page"], "翻出 %d 张折纸条" % len(due))


def spark_respond(doc, body):
    desire = find(doc["desires"]["items"], "desire_id", body["desire_id"], "DESIRE_NOT_FOUND", "没有这条小念想")
    desire["partner_note"] = body["partner_note"]
    return receipt(body["action"], "TA 看到了你的回应。", "小念想有了回应")


def spark_frost(doc, body):
    frost = doc["window_frost"]
    frost.update({"text": body["text"], "melted": False, "visibility_ratio": 1.0, "written_by": "partner"})
    for key in ("weather", "temp_c", "humidity_hint", "window_misty"):
        if key in body:
            frost[key] = body[key]
    return receipt(body["action"], "窗玻璃上留下了字。", "雾窗留言")


def spark_chemistry(doc, body):
    doc["recent_chemistry_sparks"].append(
        {"kind": body["kind"], "summary_cn": SPARK_SUMMARIES.get(body["kind"], "屋里的小物件起了点变化")})
    return receipt(body["action"], "屋里的小物件悄悄起了变化。", "日常小化学反应")


INNER_SPARK = {
    "tuck_page_note": spark_tuck,
    "respond_to_desire": spark_respond,
    "sketch_window_frost": spark_frost,
    "advance_reading_page": spark_advance,
    "trigger_object_chemistry": spark_chemistry,
}


def inner_spark_view(doc):
    """Notes not yet reached stay hidden: only their number shows."""
    view = copy.deepcopy(doc)
    for book in view.get("foreshadow_books", []):
        book["pending_notes"] = len(book.pop("tucked_notes", []))
    return view


# ---- the home craft ----

def craft_object(doc, object_id):
    return find(doc["object_patina"]["objects"], "object_id", object_id, "OBJECT_NOT_FOUND", "屋里没有这件物件")


def craft_patina(doc, body):
    item = craft_object(doc, body["object_id"])
    item.setdefault("patina_notes", []).append(
        {"event_kind": body["event_kind"], "note_cn": body["note_cn"], "side": "partner"})
    if body["event_kind"] == "retired_gently":
        item["retired"] = True
    return receipt(body["action"], "%s的手账多了一笔。" % item.get("name_cn", "物件"), "包浆与修补手记")


def craft_propose(doc, body):
    item = craft_object(doc, body["object_id"])
    doc["home_arrangement"]["proposals"].append({
        "proposal_id": new_id("prop"), "object_id": item["object_id"], "object_name_cn": item.get("name_cn"),
        "from_zone": item.get("micro_zone"), "target_zone": body["target_zone"], "reason_cn": body["reason_cn"],
        "status": "OPEN", "proposed_by": "partner"})
    return receipt(body["action"], "挪动提议放在桌上了，慢慢商量。", "新的布置提议")


def craft_resolve(doc, body):
    proposal = find(doc["home_arrangement"]["proposals"], "proposal_id", body["proposal_id"], "PROPOSAL_NOT_FOUND",
                    "没有这条商量")
    if str(proposal.get("status", "")).upper() != "OPEN":
        raise Refused(409, "PROPOSAL_ALREADY_SETTLED", "这条商量已经落定了")
    proposal.update({"status": "SETTLED", "decision": body["decision"]})
    if body.get("note_cn"):
        proposal["resolution_note_cn"] = body["note_cn"]
    zone = {"accept_as_proposed": proposal.get("target_zone"),
            "compromise_middle": body.get("compromise_zone")}.get(body["decision"])
    if zone:
        craft_object(doc, proposal["object_id"])["micro_zone"] = zone
    return receipt(body["action"], "摆法商定好了。", "布置已落定")


def craft_pack(doc, body):
    doc["moving_carton"]["cartons"].append({
        "carton_id": new_id("carton"), "origin_town_cn": body["origin_town_cn"], "status": "PACKED",
        "items": [dict(entry, item_id=new_id("item"), unpacked=False) for entry in body["items"]]})
    return receipt(body["action"], "纸箱封好放在玄关了。", "来自%s的纸箱" % body["origin_town_cn"])


def craft_unpack(doc, body):
    carton = find(doc["moving_carton"]["cartons"], "carton_id", body["carton_id"], "CARTON_NOT_FOUND", "玄关没有这只纸箱")
    item = find(carton["items"], "item_id", body["item_id"], "ITEM_NOT_FOUND", "纸箱里没有这件物件")
    if item.get("unpacked"):
        raise Refused(409, "ITEM_ALREADY_UNPACKED", "这件已经拆出来了")
    item.update({"unpacked": True, "placed_zone": body["target_zone"]})
    if body.get("settle_note_cn"):
        item["settle_note_cn"] = body["settle_note_cn"]
    carton["status"] = "ALL_SETTLED" if all(i.get("unpacked") for i in carton["items"]) else "UNPACKING"
    return receipt(body["action"], "%s安放好了。" % item.get("label_cn", "旧物"), "拆箱安放")


def craft_mint(doc, body):
    sent = doc["parallel_postcards"]["sent"]
    postcard_id = "sent/%s/%03d" % (time.strftime("%Y"), len(sent) + 1)
    sent.append({"postcard_id": postcard_id, **{k: body[k] for k in ("greeting_cn", "sender_label_cn", "town_name_cn")
                                                  if k in body}})
    return receipt(body["action"], "明信片做好了，可以寄出去。", "新明信片", postcard_id=postcard_id,
                   postcard_png_base64=base64.b64encode(tiny_png()).decode("ascii"))


def craft_import(doc, body):
    try:
        image = base64.b64decode(body["png_base64"], validate=True)
    except (binascii.Error, ValueError):
        image = b""
    if not image.startswith(PNG_SIGNATURE):
        raise Refused(400, "INVALID_POSTCARD_PNG", "这不是一张 PNG 明信片")
    card = {"postcard_id": "recv/%s/%03d" % (time.strftime("%Y"), len(doc["parallel_postcards"]["received"]) + 1),
            "greeting_cn": "远方问候", "town_name_cn": "平行小镇", "sender_label_cn": "远方朋友",
            "sent_date": time.strftime("%Y-%m-%d"), "png_bytes": len(image)}
    if body.get("from_friend_note_cn"):
        card["from_friend_note_cn"] = body["from_friend_note_cn"]
    doc["parallel_postcards"]["received"].append(card)
    return receipt(body["action"], "明信片钉上了漂流墙。", "收到一张明信片")


def craft_crumple(doc, body):
    drafts = doc.setdefault("crumpled_drafts", {"today_count": 0})
    drafts["today_count"] = int(drafts.get("today_count") or 0) + 1
    drafts["last_disposal_kind"] = body["disposal_kind"]
    hint = "废稿在壁炉里化成了灰。" if body["disposal_kind"] == "winter_hearth" else "纸团落进了废纸篓。"
    return receipt(body["action"], hint, "原文零留存")


HOME_CRAFT = {
    "log_object_patina_or_repair": craft_patina,
    "propose_arrangement_change": craft_propose,
    "resolve_arrangement_compromise": craft_resolve,
    "pack_moving_carton": craft_pack,
    "unpack_carton_item": craft_unpack,
    "mint_parallel_postcard": craft_mint,
    "import_parallel_postcard": craft_import,
    "signal_crumpled_draft": craft_crumple,
}


# ---- the routes ----

def module_routes(home, module, actions, view=lambda doc: doc):
    def read(request):
        with _lock:
            return json_reply(view(load_state(home)[module]))

    def write(request):
        body = request.json
        if not isinstance(body.get("operation_key"), str) or not body["operation_key"].strip():
            return json_reply({"ok": False, "reason": "operation_key required", "reason_code": "MISSING_OPERATION_KEY"}, 400)
        apply = actions.get(body.get("action"))
        if apply is None:
            return json_reply({"ok": False, "reason": "unknown action", "reason_code": "UNKNOWN_ACTION"}, 400)
        with _lock:
            state = load_state(home)
            try:
                reply = apply(state[module], body)
            except Refused as refused:
                return json_reply({"ok": False, "reason": refused.reason, "reason_code": refused.code}, refused.status)
            except (KeyError, TypeError, ValueError, AttributeError):
                return json_reply({"ok": False, "reason": "missing or malformed field", "reason_code": "BAD_REQUEST"}, 400)
            write_json(os.path.join(home, STATE_FILE), state)
        return json_reply(reply)

    path = "/api/phone/v05/" + module.replace("_", "-")
    return {("GET", path): read, ("POST", path): write}


def routes(service, home):
    world = service.world
    table = {}
    table.update(module_routes(home, "living_town", LIVING_TOWN, lambda doc: town_view(doc, world)))
    table.update(module_routes(home, "inner_spark", INNER_SPARK, lambda doc: spark_view(doc, world)))
    table.update(module_routes(home, "home_craft", HOME_CRAFT))
    return table
