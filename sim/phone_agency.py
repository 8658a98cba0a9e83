"""The stand-in day service's living agency and world commitments, as the companion's side writes
them (sealed choices, unshared stances, private entries, the language-model bridge's key): the
desktop must cut them down to the partner's view.

  GET  /api/phone/v09/living-agency       {"ok", "data": the living-agency document}
  POST /api/phone/v09/living-agency       {action, operation_key, ...}: open_blind_choice (the new
                                          choice appears, waiting for both), partner_submit_blind_choice,
                                          partner_discuss_blind_choice, partner_persuade_stance,
                                          register_unformed_topic; answers the updated document with
                                          a receipt
  GET  /api/phone/v09/world-commitments   {"ok", "data": the world-commitments document}
  POST /api/phone/v09/world-commitments   place_partner_reservation (becomes a held commitment),
                                          propose_shared_appointment (a proposed one),
                                          operator_generate_shop_arrivals (new catalogue items, with
                                          registered_items and usage in the receipt; with
                                          generation_mode "llm" the reply names the model and
                                          counts one call)

The documents start from sim/fixtures/agency/ and what the POSTs add is kept in
<home>/agency-state.json. Refusals, delays, 5xx and the like are scripted with scenario rules.
"""

import json
import os
import secrets

from stand_in import json_reply, read_json_object, write_json

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "agency")
STATE_FILE = "agency-state.json"
LIVING_AGENCY = "/api/phone/v09/living-agency"
WORLD_COMMITMENTS = "/api/phone/v09/world-commitments"

LIVING_AGENCY_ACTIONS = ("open_blind_choice", "partner_submit_blind_choice", "partner_discuss_blind_choice",
                         "partner_persuade_stance", "register_unformed_topic")
WORLD_COMMITMENTS_ACTIONS = ("place_partner_reservation", "propose_shared_appointment",
                             "operator_generate_shop_arrivals")
STAND_IN_MODEL = {"model_name": "stand-in-model", "provider": "stand-in"}
RESTOCK_USAGE = {"prompt_tokens": 412, "completion_tokens": 96, "total_tokens": 508}


def fixture(name):
    with open(os.path.join(FIXTURES, name), encoding="utf-8") as f:
        return json.load(f)


def read_state(home):
    return read_json_object(os.path.join(home, STATE_FILE))


def new_id(prefix):
    return "%s-%s" % (prefix, secrets.token_hex(4))


def refusal(status, code):
    return json_reply({"ok": False, "reason": code, "reason_code": code}, status)


def living_agency_document(state):
    doc = fixture("living_agency.json")
    doc["blind_choices"] += state.get("opened_choices", [])
    doc["active_blind_choices"] += state.get("opened_choices", [])
    doc["revision"] += len(state.get("receipts", []))
    return doc


def world_commitments_document(state):
    doc = fixture("world_commitments.json")
    doc["commitments"] += state.get("commitments", [])
    doc["active_commitments"] += state.get("commitments", [])
    doc["dynamic_catalog"]["items"] += state.get("arrivals", [])
    doc["revision"] += len(state.get("receipts", []))
    return doc


def open_blind_choice(body):
    return {"choice_id": body.get("choice_id") or new_id("bc"), "topic_cn": body.get("topic_cn"),
            "options": body.get("options"), "prompt_cn": body.get("prompt_cn", ""),
            "status": "OPEN_AWAITING_BOTH", "subject_committed": False, "opened_by": "partner"}


def commitment(body):
    reservation = body["action"] == "place_partner_reservation"
    entry = {"commitment_id": body.get("commitment_id") or new_id("cm"),
             "kind": "reservation" if reservation else "shared_appointment",
             "status": "HELD" if reservation else "PROPOSED", "title_cn": body.get("title_cn"),
             "with_partner": True}
    for key in ("venue_id", "npc_id", "item_id", "arrival_due_at", "hold_hours", "window_start_at",
                "window_end_at", "current_weather"):
        if key in body:
            entry[key] = body[key]
    return entry


def arrivals(body):
    store = body.get("store_id")
    return [{"item_id": new_id("arr"), "store_id": store, "title_cn": title, "stock": 3, "new_arrival": True}
            for title in ("海盐柠檬糖", "手写明信片")]


def routes(service, home):
    def save(state):
        write_json(os.path.join(home, STATE_FILE), state)

    def receipt(state, body, **more):
        entry = dict({"action": body["action"], "operation_key": body.get("operation_key"), "accepted": True},
                     **more)
        state.setdefault("receipts", []).append(entry["action"])
        return entry

    def read_living_agency(request):
        return json_reply({"ok": True, "data": living_agency_document(read_state(home))})

    def write_living_agency(request):
        body = request.json
        if body.get("action") not in LIVING_AGENCY_ACTIONS:
            return refusal(400, "UNKNOWN_ACTION")
        state = read_state(home)
        more = {}
        if body["action"] == "open_blind_choice":
            choice = open_blind_choice(body)
            state.setdefault("opened_choices", []).append(choice)
            more["blind_choice"] = choice
        done = receipt(state, body, **more)
        save(state)
        return json_reply({"ok": True, "action": body["action"], "command_status": "accepted",
                           "data": living_agency_document(state), "receipt": done})

    def read_world_commitments(request):
        return json_reply({"ok": True, "data": world_commitments_document(read_state(home))})

    def write_world_commitments(request):
        body = request.json
        action = body.get("action")
        if action not in WORLD_COMMITMENTS_ACTIONS:
            return refusal(400, "UNKNOWN_ACTION")
        state = read_state(home)
        reply = {"ok": True, "action": action, "command_status": "accepted"}
        if action == "operator_generate_shop_arrivals":
            llm = body.get("generation_mode") == "llm"
            added = arrivals(body)
            state.setdefault("arrivals", []).extend(added)
            usage = RESTOCK_USAGE if llm else {}
            reply.update(generation_mode="llm" if llm else "offline",
                         source_kind="llm_bridge" if llm else "offline_templates",
                         llm_calls=1 if llm else 0, usage=usage, **(STAND_IN_MODEL if llm else {}))
            done = receipt(state, body, registered_items=[a["item_id"] for a in added], usage=usage)
        else:
            entry = commitment(body)
            state.setdefault("commitments", []).append(entry)
            done = receipt(state, body, commitment=entry)
        save(state)
        reply.update(data=world_commitments_document(state), receipt=done)
        return json_reply(reply)

    return {
        ("GET", LIVING_AGENCY): read_living_agency,
        ("POST", LIVING_AGENCY): write_living_agency,
        ("GET", WORLD_COMMITMENTS): read_world_commitments,
        ("POST", WORLD_COMMITMENTS): write_world_commitments,
    }
