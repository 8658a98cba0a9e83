"""The stand-in day service's phone paths of the companion's living traces and encounters.

  GET  /api/phone/v08/composable-body   the body-care document
  POST /api/phone/v08/composable-body   {action "offer_ordinary_care", care_kind, note_cn?, operation_key}
  GET  /api/phone/v03/encounters        the encounters document
  POST /api/phone/v03/encounters        {action "drop_shared_material", title_cn, excerpt_cn, topic_tag?,
                                         page_count?, operation_key} or
                                        {action "withdraw_shared_material", material_id, operation_key}
  GET  /api/phone/v08/emergent-echoes   the shared idioms, notices and echoes (traces_echoes.py)
  POST /api/phone/v08/emergent-echoes   confirm or propose an idiom, add a notice (traces_echoes.py)
  GET  /api/phone/v08/living-traces     the room as a living place (traces_room.py), with the
                                        companion's transit (sim/phone_stage.py's walk); a scenario's
                                        "reachable_objects" (a list) stands for the room's own
  POST /api/phone/v08/living-traces     one of the partner's seven room actions (traces_room.py)

The documents start from sim/fixtures/traces/, which hold what the desktop's scrubbers must drop:
the companion's body-pack fields and hidden_/private_ keys at depth, care the companion gave
itself ("self") or kept private, private and hidden entries, a withdrawn and a hidden material.
Accepted actions are kept in <home>/traces-state.json, so the next GET shows them: offered care
comes first in recent_partner_care, a laid-down page first among the shared materials as
RECEIVED_UNOPENED, and a withdrawn one with status WITHDRAWN. The emergent echoes are kept whole
under "echoes" once an action changed them.

Refusals: an action without operation_key (400 MISSING_OPERATION_KEY), an unknown action
(400 UNKNOWN_ACTION), a material that is not there (404 MATERIAL_NOT_FOUND) or that was opened
already (409 MATERIAL_ALREADY_OPENED). Further refusals are scripted with scenario rules.
"""

import copy
import json
import os
import secrets
import threading

import phone_stage
import traces_echoes
import traces_room
import world_clock
import world_weather
from stand_in import json_reply, read_json_object, write_json

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "traces")
STATE_FILE = "traces-state.json"
FIXTURE_DAY = "2025-03-14"  # the day the fixtures were written as of: their dates move to today


def fixture_as_written(name):
    with open(os.path.join(FIXTURES, name), encoding="utf-8") as f:
        return json.load(f)


def fixture(name):
    return world_clock.shift_dates(fixture_as_written(name), FIXTURE_DAY)


def room_fixture():
    """The room as the fixture lays it out; its stickers were left before now, whatever the hour."""
    room = fixture("living-traces.json")["data"]
    traces = fixture_as_written("living-traces.json")["data"].get("active_traces")
    room["active_traces"] = world_clock.shift_dates_into_past(traces, FIXTURE_DAY)
    return room


def read_state(home):
    doc = read_json_object(os.path.join(home, STATE_FILE))
    for key in ("care", "materials", "withdrawn"):
        if not isinstance(doc.get(key), list):
            doc[key] = []
    if not isinstance(doc.get("echoes"), dict):
        doc["echoes"] = fixture("emergent-echoes.json")["data"]
    if not isinstance(doc.get("room"), dict):
        doc["room"] = room_fixture()
    return doc


def now_text():
    return world_clock.stamp_ago(0)


def refusal(status, code, reason):
    return json_reply({"ok": False, "reason": reason, "reason_code": code}, status)


def body_document(home):
    doc = copy.deepcopy(fixture("composable-body.json"))
    data = doc["data"]
    data["recent_partner_care"] = read_state(home)["care"] + data["recent_partner_care"]
    return doc


def encounters_document(home):
    doc = copy.deepcopy(fixture("encounters.json"))
    state = read_state(home)
    materials = state["materials"] + doc["data"]["shared_materials"]
    for material in materials:
        if isinstance(material, dict) and material.get("material_id") in state["withdrawn"]:
            material["status"] = "WITHDRAWN"
    doc["data"]["shared_materials"] = materials
    return doc


def accepted(doc, status):
    return json_reply({"ok": True, "status": status, "data": doc["data"]})


def routes(service, home):
    lock = threading.Lock()  # one read-modify-write of the state file at a time

    def change_state(update):
        with lock:
            state = read_state(home)
            update(state)
            write_json(os.path.join(home, STATE_FILE), state)

    def offer_care(body):
        entry = {"care_id": "care-" + secrets.token_hex(4), "care_kind": body.get("care_kind"),
                 "offered_at": now_text(), "by": "partner"}
        if isinstance(body.get("note_cn"), str):
            entry["note_cn"] = body["note_cn"]
        change_state(lambda state: state["care"].insert(0, entry))
        return accepted(body_document(home), "offered")

    def drop_material(body):
        entry = {"material_id": "mat-" + secrets.token_hex(4), "title_cn": body.get("title_cn"),
                 "excerpt_cn": body.get("excerpt_cn"), "status": "RECEIVED_UNOPENED", "opened_pages": 0,
                 "dropped_at": now_text()}
        for key in ("topic_tag", "page_count"):
            if key in body:
                entry[key] = body[key]
        change_state(lambda state: state["materials"].insert(0, entry))
        return accepted(encounters_document(home), "dropped")

    def withdraw_material(body):
        wanted = body.get("material_id")
        found = [m for m in encounters_document(home)["data"]["shared_materials"]
                 if isinstance(m, dict) and m.get("material_id") == wanted]
        if not found or str(found[0].get("status", "")).strip().upper() == "WITHDRAWN":
            return refusal(404, "MATERIAL_NOT_FOUND", "没有找到这页材料")
        if found[0].get("status") != "RECEIVED_UNOPENED":
            return refusal(409, "MATERIAL_ALREADY_OPENED", "这页材料已经翻开了，不再收回")
        change_state(lambda state: state["withdrawn"].append(wanted))
        return accepted(encounters_document(home), "withdrawn")

    def post_handler(actions, keyless=()):
        def handle(request):
            body = request.json
            handler = actions.get(body.get("action"))
            if handler is None:
                return refusal(400, "UNKNOWN_ACTION", "unknown action")
            key = body.get("operation_key")
            if body.get("action") not in keyless and (not isinstance(key, str) or not key):
                return refusal(400, "MISSING_OPERATION_KEY", "operation_key required")
            return handler(body)
        return handle

    def scenario_objects():
        """The reachable objects a scenario names in place of the room's own, or None."""
        objects = service.scenario.settings()[0].get("reachable_objects")
        return objects if isinstance(objects, list) else None

    def with_scenario_objects(room):
        objects = scenario_objects()
        if objects is None:
            return room
        room = dict(room)
        room["reachable_objects"] = objects
        return room

    def kept_action(part, act):
        """Runs one action on the kept state[part]: act(kept, body) gives (status, answer) and may
        change it, and the change is kept only when the action is accepted. A room action sees the
        scenario's reachable objects, which are not kept."""
        def handle(body):
            with lock:
                state = read_state(home)
                kept_objects = state[part].get("reachable_objects")
                if part == "room" and scenario_objects() is not None:
                    state[part]["reachable_objects"] = scenario_objects()
                status, answer = act(state[part], body)
                if part == "room" and scenario_objects() is not None:
                    state[part]["reachable_objects"] = kept_objects
                if status == 200:
                    write_json(os.path.join(home, STATE_FILE), state)
            return json_reply(answer, status)
        return handle

    def echoes_document(request):
        doc = copy.deepcopy(fixture("emergent-echoes.json"))
        doc["data"] = read_state(home)["echoes"]
        return json_reply(doc)

    def room_document(request):
        doc = copy.deepcopy(fixture("living-traces.json"))
        doc["data"] = traces_room.document(with_scenario_objects(read_state(home)["room"]))
        weather = service.world.weather()
        doc["data"]["transit"] = phone_stage.transit(service.world.position(), weather)
        if isinstance(doc["data"].get("microzone_ecology"), dict):
            world_weather.lay_into_zone(doc["data"]["microzone_ecology"], weather)
        return json_reply(doc)

    return {
        ("GET", "/api/phone/v08/composable-body"): lambda request: json_reply(body_document(home)),
        ("POST", "/api/phone/v08/composable-body"): post_handler({"offer_ordinary_care": offer_care}),
        ("GET", "/api/phone/v03/encounters"): lambda request: json_reply(encounters_document(home)),
        ("POST", "/api/phone/v03/encounters"): post_handler({
            "drop_shared_material": drop_material,
            "withdraw_shared_material": withdraw_material,
        }),
        ("GET", "/api/phone/v08/emergent-echoes"): echoes_document,
        ("POST", "/api/phone/v08/emergent-echoes"): post_handler(
            {name: kept_action("echoes", act) for name, act in traces_echoes.ACTIONS.items()}),
        ("GET", "/api/phone/v08/living-traces"): room_document,
        ("POST", "/api/phone/v08/living-traces"): post_handler(
            {name: kept_action("room", act) for name, act in traces_room.ACTIONS.items()},
            keyless=("preview_placement",)),
    }
