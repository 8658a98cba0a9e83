"""The stand-in day service's living agency and world commitments, as the companion's side writes
them (sealed choices, unshared stances, private entries, the language-model bridge's key): the
desktop must cut them down to the partner's view.

  GET  /api/phone/v09/living-agency       {"ok", "data": the living-agency document}
  POST /api/phone/v09/living-agency       {action, operation_key, ...}: open_blind_choice (the new
                                          choice appears, waiting for both), partner_submit_blind_choice
                                          (the user's pick: revealed when the companion had sealed its
                                          own, else waiting for it), partner_discuss_blind_choice (a
                                          note of the user's), partner_persuade_stance (the stance's
                                          answer), register_unformed_topic (a new unformed stance);
                                          answers the updated document with a receipt
  GET  /api/phone/v09/world-commitments   {"ok", "data": the world-commitments document}
  POST /api/phone/v09/world-commitments   place_partner_reservation (becomes an ordered reservation),
                                          propose_shared_appointment (a scheduled appointment),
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
import threading

import world_clock
import world_state
from stand_in import json_reply, read_json_object, write_json

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "agency")
STATE_FILE = "agency-state.json"
LIVING_AGENCY = "/api/phone/v09/living-agency"
WORLD_COMMITMENTS = "/api/phone/v09/world-commitments"

LIVING_AGENCY_ACTIONS = ("open_blind_choice", "partner_submit_blind_choice", "partner_discuss_blind_choice",
                         "partner_persuade_stance", "register_unformed_topic")
WORLD_COMMITMENTS_ACTIONS = ("place_partner_reservation", "propose_shared_appointment",
                             "operator_generate_shop_arrivals")
FIXTURE_DAY = "2024-05-03"  # the day after the fixtures' story: its dates move to yesterday (and tomorrow)
RESTOCK_USAGE = {"prompt_tokens": 412, "completion_tokens": 96, "total_tokens": 508}


def fixture(name):
    with open(os.path.join(FIXTURES, name), encoding="utf-8") as f:
        return world_clock.shift_dates(json.load(f), FIXTURE_DAY)


def lay_model(doc, model, profile_found):
    """The language-model bridge names the chat model (sim/world_state.py): its name and provider,
    whether a key is set, and, for a profile's model, its address."""
    status = doc.get("llm_generator_status")
    if not isinstance(status, dict):
        return doc
    status.update(model_name=model["model_name"], provider=model["provider"], configured=model["configured"],
                  api_key_present=model["configured"])
    if profile_found and model["base_url"]:
        status["endpoint_host"] = model["base_url"].rstrip("/") + "/chat/completions"
    return doc


def read_state(home):
    return read_json_object(os.path.join(home, STATE_FILE))


def new_id(prefix):
    return "%s-%s" % (prefix, secrets.token_hex(4))


def refusal(status, code):
    return json_reply({"ok": False, "reason": code, "reason_code": code}, status)


def now_iso():
    return world_clock.now().strftime("%Y-%m-%dT%H:%M:%S%z")


def living_agency_document(state):
    doc = fixture("living_agency.json")
    doc["blind_choices"] += state.get("opened_choices", [])
    doc["active_blind_choices"] += state.get("opened_choices", [])
    doc["growth_stances"] += state.get("registered_stances", [])
    for choice in doc["blind_choices"] + doc["active_blind_choices"]:
        choice.update(state.get("choice_updates", {}).get(choice.get("choice_id"), {}))
    for stance in doc["growth_stances"]:
        stance.update(state.get("stance_updates", {}).get(stance.get("stance_id"), {}))
    doc["revision"] += len(state.get("receipts", []))
    return doc


def find(entries, key, value):
    return next((e for e in entries if e.get(key) == value), None)


def submitted_choice(choice, body):
    """The user's pick: with the companion's choice sealed both are revealed, else it waits."""
    sealed = str(choice.get("status", "")).upper() == "OPEN_SUBJECT_COMMITTED"
    update = {"partner_choice_id": body.get("selected_choice_id"), "partner_reason_cn": body.get("partner_reason_cn", ""),
              "status": "REVEALED" if sealed else "OPEN_PARTNER_COMMITTED", "updated_at": now_iso()}
    if sealed:
        update.update(commit_seal_verified=True, revealed_at=update["updated_at"])
    return update


def discussed_choice(choice, body):
    notes = list(choice.get("discussion_notes") or [])
    notes.append({"speaker": "partner", "text_cn": body.get("message_cn"), "at": now_iso()})
    return {"discussion_notes": notes, "status": "DISCUSSED", "updated_at": now_iso()}


def registered_stance(body):
    return {"stance_id": body.get("stance_id") or new_id("st"), "topic_cn": body.get("topic_cn"),
            "prompt_cn": body.get("prompt_cn", ""), "status": "UNFORMED", "shared_with_partner": True,
            "provenance_tier": "partner_heard"}


def apply_living_agency_action(state, body):
    """Keeps what the action changes in the state; gives (receipt members, refusal code or None)."""
    action = body["action"]
    doc = living_agency_document(state)
    if action == "open_blind_choice":
        choice = open_blind_choice(body)
        state.setdefault("opened_choices", []).append(choice)
        return {"blind_choice": choice}, None
    if action == "register_unformed_topic":
        stance = registered_stance(body)
        state.setdefault("registered_stances", []).append(stance)
        return {"growth_stance": stance}, None
    if action == "partner_persuade_stance":
        if not find(doc["growth_stances"], "stance_id", body.get("stance_id")):
            return {}, "STANCE_NOT_FOUND"
        state.setdefault("stance_updates", {})[body["stance_id"]] = {"latest_persuasion_verdict": "PARTIALLY_TAKEN_KEEP_DOUBT"}
        return {}, None
    choice = find(doc["blind_choices"], "choice_id", body.get("choice_id"))
    if choice is None:
        return {}, "BLIND_CHOICE_NOT_FOUND"
    updates = state.setdefault("choice_updates", {}).setdefault(body["choice_id"], {})
    updates.update(submitted_choice(choice, body) if action == "partner_submit_blind_choice"
                   else discussed_choice(choice, body))
    return {}, None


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
            "status": "OPEN_AWAITING_BOTH", "subject_committed": False, "opened_by": "partner",
            "updated_at": now_iso()}


def commitment(body):
    reservation = body["action"] == "place_partner_reservation"
    entry = {"commitment_id": body.get("commitment_id") or new_id("cm"),
             "kind": "BOOK_OR_ITEM_RESERVATION" if reservation else "SCHEDULED_APPOINTMENT",
             "status": "ORDERED" if reservation else "SCHEDULED", "title_cn": body.get("title_cn"),
             "with_partner": True, "initiator": "partner", "updated_at": now_iso(),
             "history": [{"note_cn": "已请店家留货" if reservation else "约定已记下"}]}
    for key in ("venue_id", "npc_id", "item_id", "arrival_due_at", "hold_hours", "window_start_at",
                "window_end_at", "current_weather"):
        if key in body:
            entry[key] = body[key]
    return entry


def arrivals(body, llm):
    store = body.get("store_id")
    return [{"item_id": new_id("arr"), "store_id": store, "title_cn": title, "stock": 3, "initial_stock": 3,
             "template_id": template, "price_jpy": price, "new_arrival": True,
             "source_kind": "llm_bridge" if llm else "offline_template"}
            for title, template, price in (("海盐柠檬糖", "snack_portable", 220), ("手写明信片", "reading_booklet", 150))]


def routes(service, home):
    lock = threading.Lock()  # the service's threads read, change and save one state file

    def model():
        return world_state.model_setting()

    def commitments_document(state):
        return lay_model(world_commitments_document(state), model(), world_state.profile_home() is not None)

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
        with lock:
            return living_agency_written(request.json)

    def living_agency_written(body):
        if body.get("action") not in LIVING_AGENCY_ACTIONS:
            return refusal(400, "UNKNOWN_ACTION")
        state = read_state(home)
        more, refused = apply_living_agency_action(state, body)
        if refused:
            return refusal(404, refused)
        done = receipt(state, body, **more)
        save(state)
        return json_reply({"ok": True, "action": body["action"], "command_status": "accepted",
                           "data": living_agency_document(state), "receipt": done})

    def read_world_commitments(request):
        return json_reply({"ok": True, "data": commitments_document(read_state(home))})

    def write_world_commitments(request):
        with lock:
            return world_commitments_written(request.json)

    def world_commitments_written(body):
        action = body.get("action")
        if action not in WORLD_COMMITMENTS_ACTIONS:
            return refusal(400, "UNKNOWN_ACTION")
        state = read_state(home)
        reply = {"ok": True, "action": action, "command_status": "accepted"}
        if action == "operator_generate_shop_arrivals":
            llm = body.get("generation_mode") == "llm"
            added = arrivals(body, llm)
            state.setdefault("arrivals", []).extend(added)
            usage = RESTOCK_USAGE if llm else {}
            reply.update(generation_mode="llm" if llm else "offline",
                         source_kind="llm_bridge" if llm else "offline_templates",
                         llm_calls=1 if llm else 0, usage=usage,
                         **({"model_name": model()["model_name"], "provider": model()["provider"]} if llm else {}))
            done = receipt(state, body, registered_items=[a["item_id"] for a in added], usage=usage)
        else:
            entry = commitment(body)
            state.setdefault("commitments", []).append(entry)
            done = receipt(state, body, commitment=entry)
        save(state)
        reply.update(data=commitments_document(state), receipt=done)
        return json_reply(reply)

    return {
        ("GET", LIVING_AGENCY): read_living_agency,
        ("POST", LIVING_AGENCY): write_living_agency,
        ("GET", WORLD_COMMITMENTS): read_world_commitments,
        ("POST", WORLD_COMMITMENTS): write_world_commitments,
    }
