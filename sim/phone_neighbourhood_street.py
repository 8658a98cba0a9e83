"""The stand-in day service's street and playful days: the companion's neighbourhood and yard,
and its elastic play.

  GET  /api/phone/v04/neighborhood   the neighbourhood document
  POST /api/phone/v04/neighborhood   set_roadblock, set_local_weather, shared_shelf_loan,
                                     post_public_notice, water_or_move_plant,
                                     hang_or_collect_cloth, interact_cafe_resident
  GET  /api/phone/v04/elastic-play   the elastic-play document
  POST /api/phone/v04/elastic-play   play_temporary_game, share_reading_notice,
                                     append_shared_notebook, note_admin_world_change,
                                     teach_scoped_preference, respond_prepared_surprise,
                                     share_distinct_annotation, request_or_answer_practice,
                                     propose_or_respond_experiment

Both documents start from sim/fixtures/v04/ (their dates moved to the days up to yesterday): a
cloth on the porch hook, the festival's leftovers, two potted plants, craft cards (one
inscription kept private), the bookstore with its keeper's life, the concern-tinted shelf, the
corner diner's chalkboard, the café's resident with her coasters, place booklets, the shared tool
shelf, roadblocks and a notice; the shared notebook at head revision 7, projects, an offered and
a revealed surprise, annotations and a pair, experiments, a grounded alternative, an admin edit,
scoped preferences, a word-chain game under way and the day's direction. They also hold what the
partner views leave out: unshared booklet entries and cards, moisture figures, concerns, drafts
and the two phrasings, waiting surprises, a shelf entry 40 levels deep, objects that are
private_only or visible to the companion alone. The neighbourhood's weather and ground, its
season, the street's scene and the companion's journey are the one world's (sim/world_state.py):
at rest where the companion is, or on its walk (turning back when it rains); set_local_weather
sets the town's weather (and season) for every module.

Accepted operations change the document they act on, kept in <home>/v04-street.json, so the
next GET shows them. A notebook append whose expected_head_revision is not the head is refused
with ok false REVISION_CONFLICT; a game turn, keepsake or stop without a game under way with
NO_ACTIVE_GAME; an answer to a surprise that is not offered with SURPRISE_NOT_FOUND. Every POST
is journaled by the service; an unknown action is refused with 400 UNKNOWN_ACTION, any other
refusal, 403 or 404 comes from scenario rules.
"""

import copy
import json
import os
import threading

import world_clock
from phone_neighbourhood_town import as_list, as_object, new_id, now_text
from stand_in import json_reply, read_json_object, write_json

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "v04")
FIXTURE_DAY = "2025-10-15"  # the day after the fixtures' story: their dates move to the days up to yesterday
STATE_FILE = "v04-street.json"
NEIGHBORHOOD_PATH = "/api/phone/v04/neighborhood"
ELASTIC_PLAY_PATH = "/api/phone/v04/elastic-play"
LOAN_HOURS = 48
FIXTURE_FILES = {"neighborhood": "neighborhood.json", "elastic_play": "elastic-play.json"}


def fixture(kind):
    with open(os.path.join(FIXTURES, FIXTURE_FILES[kind]), encoding="utf-8") as f:
        return world_clock.shift_dates(json.load(f), FIXTURE_DAY)


# ---- the one world in the neighbourhood (sim/world_state.py) ----

FESTIVAL_OF_SEASON = {"spring": "春日花市", "summer": "夏夜小集市", "autumn": "秋日小集市", "winter": "冬至暖灯集"}


def journey(position, weather, told):
    """The companion's way: at rest where it is (its last arrival there), or under way on its walk
    (a rainy walk turns back); told is the document's journey, whose private reason stays."""
    kept = {k: told[k] for k in ("private_reason",) if k in told}
    walk = position["walk"]
    if not walk:
        return dict(kept, state="at_rest", in_transit=False, turned_back=False, current_place_id=position["place_id"],
                    last_arrival_summary_cn="回到了%s" % position["label_cn"])
    turned = weather["rain"]
    way = "去%s，走到半路%s，正顺路折返" % (walk["to_name"], weather["walk_halt_cn"]) if turned \
        else "从%s去%s，已经走了一段" % (walk["from_name"], walk["to_name"])
    where = ("  %s路上，离%s还有一小段路，%s，石板路上落了几片叶子，TA把书护在怀里慢慢走着，路过卖烤红薯的小摊时"
             "还停下来看了一眼，又想起窗台上的衣服，于是加快了脚步，想早一点把它们收进屋里  ") % (walk["from_name"], walk["to_name"], weather["label_cn"])
    return dict(kept, state="returning" if turned else "in_transit", in_transit=True, turned_back=turned,
                from_place_id=walk["from"], to_place_id=walk["to"], summary_cn=way, transit_location_cn=where,
                active_route_sheltered="no", halt_reason="weather_turnback" if turned else "",
                started_at=world_clock.stamp_ago(600))


def lay_world(doc, world):
    """The neighbourhood as the one world stands: its weather and ground, the season, the street's
    scene and the companion's journey."""
    weather, season, position = world.weather(), world.season(), world.position()
    ground = as_object(doc, "weather_and_ground")
    ground.update(weather=weather["code"], airflow=weather["airflow"], ground_state=weather["ground"],
                  yard_bench_damp=weather["rain"])
    if isinstance(ground.get("ground_by_place"), dict):
        ground["ground_by_place"] = {place: weather["ground"] for place in ground["ground_by_place"]}
    signs = world_clock.SEASON_SIGNS[season["code"]]
    ecology = as_object(as_object(doc, "environment"), "season_ecology")
    ecology.update(season=" %s " % season["code"].capitalize(),
                   season_summary_cn="%s，%s" % (world_clock.term_phrase(season["term"]) if season["set_by"] == "calendar"
                                                else world_clock.SEASON_LABEL_CN[season["code"]], signs["daylight_cn"]),
                   temperature_band_cn=signs["temperature_cn"], ecology_note_cn=signs["phenology_cn"])
    festival = as_object(doc, "public_life").get("seasonal_festival")
    if isinstance(festival, dict):
        festival["title_cn"] = FESTIVAL_OF_SEASON[season["code"]]
    doc["street_scene_cn"] = weather["street_scene_cn"]
    doc["journey"] = journey(position, weather, doc.get("journey") if isinstance(doc.get("journey"), dict) else {})
    return doc


def later_text(hours):
    return now_text(-hours)


def find_by(entries, key, value):
    return next((e for e in entries if isinstance(e, dict) and e.get(key) == value), None)


class Refusal(Exception):
    """An operation the document cannot take: answered ok false with the code."""

    def __init__(self, code):
        super().__init__(code)
        self.code = code


class Street:
    """The two documents as the operations left them, in <home>/v04-street.json."""

    def __init__(self, home):
        self.path = os.path.join(home, STATE_FILE)
        self.lock = threading.Lock()

    def document(self, kind):
        with self.lock:
            kept = read_json_object(self.path).get(kind)
        return kept if isinstance(kept, dict) else fixture(kind)

    def change(self, kind, update):
        """Runs update(document) on the kept document and keeps what it made (nothing when it
        raises Refusal); gives update's result and the document."""
        with self.lock:
            state = read_json_object(self.path)
            doc = state.get(kind)
            if not isinstance(doc, dict):
                doc = fixture(kind)
            result = update(doc)
            state[kind] = doc
            write_json(self.path, state)
        return result, doc


# ---- the neighbourhood's operations: each changes the document and gives the reply's status ----

def set_roadblock(doc, body):
    roadblocks = as_list(doc, "roadblocks")
    block = find_by(roadblocks, "route_id", body.get("route_id"))
    if block is None:
        block = {"route_id": body.get("route_id")}
        roadblocks.append(block)
    block.update({"blocked": body.get("blocked"), "set_by": "partner", "updated_at": now_text()})
    block.pop("reason", None)
    if "reason" in body:
        block["reason"] = body["reason"]
    return "ROADBLOCK_SET" if body.get("blocked") else "ROADBLOCK_CLEARED"


def set_local_weather(doc, body):
    weather = as_object(doc, "weather_and_ground")
    weather.update({"weather": body.get("weather"), "airflow": body.get("airflow"), "updated_at": now_text()})
    if "season" in body:
        as_object(as_object(doc, "environment"), "season_ecology")["season"] = body["season"]
    return "WEATHER_SET"


def shared_shelf_loan(doc, body):
    tools = as_list(as_object(doc, "shared_shelf"), "tools")
    tool = find_by(tools, "tool_id", body.get("tool_id"))
    if tool is None:
        tool = {"tool_id": body.get("tool_id"), "holder": "shelf", "available": True}
        tools.append(tool)
    kind = body.get("op_kind")
    if kind == "borrow":
        tool.update({"holder": "partner", "available": False, "due_at": later_text(LOAN_HOURS)})
    elif kind == "return":
        tool.update({"holder": "shelf", "available": True})
        tool.pop("due_at", None)
    else:
        tool["due_at"] = later_text(LOAN_HOURS + body.get("extension_hours", 0))
    return {"borrow": "BORROWED", "return": "RETURNED"}.get(kind, "EXTENDED")


def post_public_notice(doc, body):
    notice = {"notice_id": new_id("notice"), "title": body.get("title"), "body": body.get("body"),
              "valid_hours": body.get("valid_hours"), "posted_at": now_text(),
              "expires_at": later_text(body.get("valid_hours", 24)), "posted_by": "partner"}
    if "roadblock_edge" in body:
        notice["roadblock_edge"] = body["roadblock_edge"]
    as_list(doc, "public_notices").append(notice)
    return "NOTICE_POSTED"


def first_plant(doc):
    plants = as_list(as_object(doc, "courtyard"), "plants")
    if not plants or not isinstance(plants[0], dict):
        plants.insert(0, {"plant_id": "porch_plant", "place_id": "home"})
    return plants[0]


def water_or_move_plant(doc, body):
    plant = first_plant(doc)
    kind = body.get("op_kind")
    if kind == "water":
        plant.update({"soil_moisture": 70, "stage": "settled_green", "watered_at": now_text()})
        if "target_place_id" in body:
            plant["place_id"] = body["target_place_id"]
    elif kind == "move":
        plant["place_id"] = body.get("target_place_id")
    else:
        enabled = body.get("public_care_enabled", not plant.get("public_care_enabled", False))
        plant["public_care_enabled"] = enabled
        as_object(doc, "courtyard")["public_care_enabled"] = enabled
    return {"water": "WATERED", "move": "MOVED"}.get(kind, "PUBLIC_CARE_SET")


def hang_or_collect_cloth(doc, body):
    cloths = as_list(as_object(as_object(doc, "courtyard"), "drying_rack"), "items")
    cloth = find_by(cloths, "item_id", body.get("item_id"))
    if cloth is None:
        cloth = {"item_id": body.get("item_id"), "label": "棉麻布巾"}
        cloths.append(cloth)
    kind = body.get("op_kind")
    if kind == "collect":
        cloth.update({"spot_id": "collected", "dryness": "collected", "shelter": "indoor"})
        return "COLLECTED"
    spot = body.get("spot_id", "yard_line")
    shelter = {"porch_hook": "sheltered", "home_rack": "indoor"}.get(spot, "open_air")
    cloth.update({"spot_id": spot, "shelter": shelter, "hung_at": now_text()})
    if kind == "wet_and_hang":
        cloth["dryness"] = "wet"
    return "HUNG"


def interact_cafe_resident(doc, body):
    resident = as_object(doc, "second_resident")
    if "note" in body:
        resident["last_partner_note_cn"] = body["note"]
    if "coaster_text" in body or "note" in body:
        as_list(resident, "coasters").append(
            {"text": body.get("coaster_text", body.get("note")), "by": "partner", "at": now_text()})
    return "NOTE_LEFT"


NEIGHBORHOOD_OPS = {
    "set_roadblock": set_roadblock, "set_local_weather": set_local_weather, "shared_shelf_loan": shared_shelf_loan,
    "post_public_notice": post_public_notice, "water_or_move_plant": water_or_move_plant,
    "hang_or_collect_cloth": hang_or_collect_cloth, "interact_cafe_resident": interact_cafe_resident,
}


# ---- the elastic play's operations ----

def copied(body, keys):
    return {k: body[k] for k in keys if k in body}


GAME_TEXTS = ("prop_label", "rule_summary", "fictional_prop_object_id", "fictional_role_cn")


def play_temporary_game(doc, body):
    game = as_object(doc, "temporary_game")
    kind = body.get("game_op")
    if kind == "start":
        keepsakes = as_list(game, "keepsakes")
        game.clear()
        game.update({"active": True, "game_kind": body.get("game_kind"), "started_at": now_text(), "turns": [],
                     "keepsakes": keepsakes, **copied(body, GAME_TEXTS)})
        return "GAME_STARTED"
    if game.get("active") is not True:
        raise Refusal("NO_ACTIVE_GAME")
    if kind == "play_turn":
        as_list(game, "turns").append({"by": "partner", "text": body.get("turn_text"), "at": now_text()})
        return "TURN_PLAYED"
    if kind == "save_keepsake":
        as_list(game, "keepsakes").append({"keepsake_id": new_id("keep"), "game_kind": game.get("game_kind"),
                                           "title": body.get("keepsake_title", "十分钟小游戏留念"),
                                           "saved_at": now_text()})
        return "KEEPSAKE_SAVED"
    game["active"] = False
    return "GAME_STOPPED"


def share_reading_notice(doc, body):
    as_list(doc, "reading_notices").append(dict(copied(body, ("material_title", "page", "line_note")),
                                                shared_at=now_text()))
    return "NOTICE_SHARED"


def append_shared_notebook(doc, body):
    notebook = as_object(doc, "shared_notebook")
    head = notebook.get("head_revision", 0)
    if "expected_head_revision" in body and body["expected_head_revision"] not in (head, str(head)):
        raise Refusal("REVISION_CONFLICT")
    head = (head if isinstance(head, int) else 0) + 1
    as_list(notebook, "entries").append({"entry_id": "nb-%d" % head, "revision": head, "author": "partner",
                                         "text": body.get("text"), "at": now_text()})
    notebook["head_revision"] = head
    return "APPENDED"


def admin_edits(doc):
    edits = doc.get("admin_world_edits")
    if isinstance(edits, dict):
        return as_list(edits, "edits")
    return as_list(doc, "admin_world_edits")


def note_admin_world_change(doc, body):
    admin_edits(doc).append({"edit_id": new_id("edit"), "change_summary_cn": body.get("change_summary_cn"),
                             "recorded_as": "partner_noted", "subject_prior_consent_fabricated": False,
                             "recorded_at": now_text()})
    return "NOTED"


def teach_scoped_preference(doc, body):
    as_list(doc, "scoped_preferences").append(dict(copied(body, ("scope", "instruction")), taught_at=now_text()))
    return "PREFERENCE_TAUGHT"


def respond_prepared_surprise(doc, body):
    surprises = doc.get("prepared_surprises")
    items = as_list(surprises, "items") if isinstance(surprises, dict) else as_list(doc, "prepared_surprises")
    surprise = find_by(items, "surprise_id", body.get("surprise_id"))
    if surprise is None or surprise.get("status") != "offered":
        raise Refusal("SURPRISE_NOT_FOUND")
    if body.get("decision") == "reveal":
        surprise.update({"status": "revealed", "revealed_at": now_text()})
        return "REVEALED"
    surprise["later_at"] = now_text()
    return "LATER"


def share_distinct_annotation(doc, body):
    annotations = doc.get("distinct_annotations")
    items = as_list(annotations, "items") if isinstance(annotations, dict) else as_list(doc, "distinct_annotations")
    keys = ("noticed_detail_cn", "page", "material_title", "source_ref", "quote_excerpt_cn", "annotation_ref")
    items.append(dict(copied(body, keys), annotation_ref=body.get("annotation_ref", new_id("ann")), author="partner",
                      shared_with_partner=body.get("shared_with_partner", True), created_at=now_text()))
    return "ANNOTATION_SHARED"


def request_or_answer_practice(doc, body):
    practice = as_object(doc, "practice")
    kind = body.get("practice_op")
    practice["practice_op"] = kind
    if kind == "request_prompt":
        practice["prompt_cn"] = "用三句话写下今天街角的声音" + ("（%s）" % body["topic"] if "topic" in body else "")
    elif kind == "submit_answer":
        as_list(practice, "rounds").append({"answer_text": body.get("answer_text"), "at": now_text()})
    return kind.upper()


def propose_or_respond_experiment(doc, body):
    experiments = as_list(doc, "experiments")
    kind = body.get("exp_op")
    if kind == "propose":
        experiments.append(dict(copied(body, ("title", "question", "original_snippet", "candidate_snippet",
                                              "target_work_ref", "divergence_memo_cn")),
                                experiment_id=body.get("experiment_id", new_id("exp")), status="open",
                                created_at=now_text()))
        return "PROPOSED"
    experiment = find_by(experiments, "experiment_id", body.get("experiment_id"))
    if experiment is None:
        experiment = {"experiment_id": body.get("experiment_id"), "status": "open"}
        experiments.append(experiment)
    if kind == "record_take":
        as_list(experiment, "takes").append({"by": "partner", "take_text": body.get("take_text"), "at": now_text()})
        return "TAKE_RECORDED"
    if kind == "pause_keep_both":
        experiment["status"] = "kept_both_unreplaced"
        return "kept_both_unreplaced"
    experiment.update({"status": "resolved", "outcome": body.get("outcome", ""), "resolved_at": now_text()})
    return "RESOLVED"


ELASTIC_PLAY_OPS = {
    "play_temporary_game": play_temporary_game, "share_reading_notice": share_reading_notice,
    "append_shared_notebook": append_shared_notebook, "note_admin_world_change": note_admin_world_change,
    "teach_scoped_preference": teach_scoped_preference, "respond_prepared_surprise": respond_prepared_surprise,
    "share_distinct_annotation": share_distinct_annotation, "request_or_answer_practice": request_or_answer_practice,
    "propose_or_respond_experiment": propose_or_respond_experiment,
}


# ---- the routes ----

def routes(service, home):
    street = Street(home)
    world = service.world

    def seen(kind, doc):
        doc = copy.deepcopy(doc)
        return lay_world(doc, world) if kind == "neighborhood" else doc

    def getter(kind):
        return lambda request: json_reply({"ok": True, "data": seen(kind, street.document(kind))})

    def poster(kind, operations):
        def post(request):
            body = request.json
            operation = operations.get(body.get("action"))
            if operation is None:
                return json_reply({"ok": False, "reason": "unknown action", "reason_code": "UNKNOWN_ACTION"}, 400)
            try:
                status, doc = street.change(kind, lambda d: operation(d, body))
            except Refusal as refused:
                return json_reply({"ok": False, "reason_code": refused.code})
            if body.get("action") == "set_local_weather":
                world.set_local_weather(body.get("weather"), body.get("airflow"), body.get("season"))
            return json_reply({"ok": True, "status": status, "action": body.get("action"), "data": seen(kind, doc)})
        return post

    return {
        ("GET", NEIGHBORHOOD_PATH): getter("neighborhood"),
        ("POST", NEIGHBORHOOD_PATH): poster("neighborhood", NEIGHBORHOOD_OPS),
        ("GET", ELASTIC_PLAY_PATH): getter("elastic_play"),
        ("POST", ELASTIC_PLAY_PATH): poster("elastic_play", ELASTIC_PLAY_OPS),
    }
