"""The stand-in day service's deep modules: what the desktop learns of, and tells, the companion's
long-term agency, cross-modal perception, runtime, common ground and recall.

  GET  /api/phone/v02/agency-depth        {"ok", "data": the agency-depth document}
  GET  /api/phone/v02/crossmodal          {"ok", "data": the cross-modal document}
  GET  /api/phone/v02/runtime-migration   {"ok", "data": the runtime document}
  GET  /api/phone/v02/common-ground       {"ok", "data": the common ground: questions waiting for
                                          the partner (pending_clarifications), moves, shared plans,
                                          understandings and the closure sections}
  GET  /api/phone/v02/recall-projection   {"ok", "data": the recall projection}
  GET  /api/phone/v02/governance          404 NOT_FOUND, as a day service without the governance
                                          route answers; {"ok", "data": the governance document}
                                          when the scenario setting "deep_governance" is true
  POST the same paths but the recall projection (governance only when it is on, and then it
       shares the runtime's actions and state): one of the partner's actions, answered
                                          {"ok": true, "action", "accepted": true, "receipt"}; for
                                          "record_carrier_check" also the posted "model_id" (the
                                          desktop's notice that the model carrying the companion
                                          may have changed). Any other action: 400 UNKNOWN_ACTION.

What the actions leave shows in the next GET of their document:
  agency depth    partner_options (offered; "withdrawn" once withdraw_partner_option names one),
                  shared_gentle_rules, incubation_clues, inquiry_clues, commitment_tradeoffs
  cross-modal     trial_pad (the swatches tried; cleared by clear_color_trial_pad), palette_studies,
                  reading_uncertainty_marks, audio_notes, collection_statuses
  runtime         runtime_mode {mode, budget_scale_pct} (and budget_mode), selective_suitcase,
                  carrier_checks, coalesced_probes, taste_observations, preference_rechecks,
                  skill_rechecks, revoked_leases (a lease revoked twice: 404 LEASE_GONE),
                  proactive_outbound, proactive_queue_decisions, dignified_retirement: prepare
                  gives PENDING_CONFIRMATION and a confirmation_phrase (also in the receipt);
                  confirm with that phrase seals it (RETIRED_ARCHIVE_SEALED), with another 409
                  CONFIRMATION_PHRASE_MISMATCH, before prepare 409 RETIREMENT_NOT_PREPARED;
                  cancel returns to ACTIVE; once sealed every retirement action is 409
                  ALREADY_SEALED
  common ground   clarified_moves, shared_plan_revisions, communication_receipts,
                  revised_rationales, missed_moment_materials, async_coauthor_contributions

What the posts add is kept in <home>/deep-state.json. The documents are sim/fixtures/deep/*.json, written as the companion's side holds them: regrets,
private notes and operation keys at depth, unshared and owner-only entries, file paths, unsafe
album ids, chat logs, the private drawer, key material in contacts and hidden counts, all of which
the desktop must cut. Refusals, delays, 5xx and the like are scripted with scenario rules.
"""

import json
import os
import secrets
import threading

from stand_in import json_reply, read_json_object, write_json

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "deep")
PHONE = "/api/phone/v02/"
DOCUMENTS = {
    "agency-depth": "agency_depth.json",
    "crossmodal": "crossmodal.json",
    "runtime-migration": "runtime_migration.json",
    "common-ground": "common_ground.json",
    "recall-projection": "recall_projection.json",
}
STATE_FILE = "deep-state.json"
RETIREMENT_PHRASE = "我同意让她安静地封存"

# The actions each writable path takes, and the list of the document that records them (None:
# the action changes a setting of the document instead).
ACTIONS = {
    "agency-depth": {
        "offer_low_cost_option": "partner_options",
        "withdraw_partner_option": None,
        "propose_shared_gentle_rule": "shared_gentle_rules",
        "share_incubation_clue": "incubation_clues",
        "share_inquiry_clue": "inquiry_clues",
        "propose_commitment_tradeoff": "commitment_tradeoffs",
    },
    "crossmodal": {
        "try_color_swatches": None,
        "clear_color_trial_pad": None,
        "analyze_image_palette": "palette_studies",
        "mark_reading_uncertain": "reading_uncertainty_marks",
        "ingest_audio_note": "audio_notes",
        "curate_shared_collection": "collection_statuses",
    },
    "runtime-migration": {
        "coalesce_probe": "coalesced_probes",
        "set_budget_mode": None,
        "record_carrier_check": "carrier_checks",
        "pack_selective_suitcase": None,
        "log_partner_taste_observation": "taste_observations",
        "start_model_preference_recheck": "preference_rechecks",
        "record_preference_recheck_answer": "preference_recheck_answers",
        "request_skill_migration_recheck": "skill_rechecks",
        "prepare_dignified_retirement": None,
        "confirm_dignified_retirement": None,
        "cancel_dignified_retirement": None,
        "revoke_representation_lease": "revoked_leases",
        "configure_proactive_outbound": None,
        "acknowledge_or_cancel_proactive_message": "proactive_queue_decisions",
    },
    "common-ground": {
        "partner_clarify": "clarifications",
        "resolve_unseen_move_with_partner": "clarified_moves",
        "revise_shared_plan": "shared_plan_revisions",
        "advance_communication_receipt": "communication_receipts",
        "revise_own_decision_rationale": "revised_rationales",
        "supply_missed_moment_material": "missed_moment_materials",
        "submit_async_coauthor_contribution": "async_coauthor_contributions",
    },
}
WRITABLE = tuple(ACTIONS)
# The id a new record gets, for the actions that later name it.
NEW_IDS = {"offer_low_cost_option": "option_id", "start_model_preference_recheck": "recheck_id"}
OUTBOUND_SETTINGS = ("enabled", "quiet_start_hm", "quiet_end_hm", "daily_cap", "min_cooldown_minutes")


def fixture(name):
    with open(os.path.join(FIXTURES, name), encoding="utf-8") as f:
        return json.load(f)


def refusal(status, code, reason):
    return json_reply({"ok": False, "reason": reason, "reason_code": code}, status)


def record_of(body):
    """What a post leaves in its document: its fields, without the action and the key (and an
    image only by its size)."""
    entry = {k: v for k, v in body.items() if k not in ("action", "operation_key", "image_base64")}
    if "image_base64" in body:
        entry["image_bytes"] = len(body["image_base64"])
    entry["receipt_id"] = "rc-" + secrets.token_hex(4)
    if body.get("action") in NEW_IDS:
        entry[NEW_IDS[body["action"]]] = "%s-%s" % (body["action"].split("_")[0], secrets.token_hex(4))
    return entry


def apply_setting(settings, body):
    """An action that changes a setting: None, or the refusal (status, code)."""
    action = body["action"]
    retirement = settings.setdefault("dignified_retirement", {"state": "ACTIVE"})
    if action.endswith("_dignified_retirement") and retirement["state"] == "RETIRED_ARCHIVE_SEALED":
        return 409, "ALREADY_SEALED"
    if action == "withdraw_partner_option":
        settings.setdefault("withdrawn_options", []).append(body.get("option_id"))
    elif action == "try_color_swatches":
        settings["trial_pad"] = {"swatches": body.get("swatches", []), "note_cn": body.get("note_cn", "")}
    elif action == "clear_color_trial_pad":
        settings["trial_pad"] = {"swatches": [], "note_cn": ""}
    elif action == "set_budget_mode":
        settings["runtime_mode"] = {"mode": body.get("mode"), "budget_scale_pct": body.get("budget_scale_pct", 100)}
    elif action == "pack_selective_suitcase":
        settings["selective_suitcase"] = {k: body[k] for k in ("profile_mode", "keep_skill_ids", "leave_behind_note")
                                          if k in body}
    elif action == "configure_proactive_outbound":
        settings.setdefault("proactive_outbound", {}).update({k: body[k] for k in OUTBOUND_SETTINGS if k in body})
    elif action == "prepare_dignified_retirement":
        retirement.update(state="PENDING_CONFIRMATION", confirmation_phrase=RETIREMENT_PHRASE)
    elif action == "confirm_dignified_retirement":
        if retirement["state"] != "PENDING_CONFIRMATION":
            return 409, "RETIREMENT_NOT_PREPARED"
        if body.get("confirmation_phrase") != retirement.get("confirmation_phrase"):
            return 409, "CONFIRMATION_PHRASE_MISMATCH"
        retirement.clear()
        retirement["state"] = "RETIRED_ARCHIVE_SEALED"
    elif action == "cancel_dignified_retirement":
        retirement.clear()
        retirement["state"] = "ACTIVE"
    return None


def overlay(path, doc, state):
    """The fixture document with what the posts left."""
    lists = state.get("lists", {})
    settings = state.get("settings", {})
    for name in ACTIONS[path].values():
        if name and lists.get(name):
            held = doc.get(name)
            doc[name] = (held if isinstance(held, list) else []) + lists[name]
    withdrawn = set(settings.get("withdrawn_options", []))
    for option in doc.get("partner_options", []):
        option["status"] = "withdrawn" if option.get("option_id") in withdrawn else "offered"
    for key in ("trial_pad", "selective_suitcase", "dignified_retirement"):
        if key in settings:
            doc[key] = settings[key]
    if "runtime_mode" in settings:
        doc["runtime_mode"] = settings["runtime_mode"]
        doc["budget_mode"] = settings["runtime_mode"]["mode"]
        doc["budget_scale_pct"] = settings["runtime_mode"]["budget_scale_pct"]
    if "proactive_outbound" in settings:
        doc["proactive_outbound"] = dict(doc.get("proactive_outbound", {}), **settings["proactive_outbound"])
    return doc


def routes(service, home):
    lock = threading.Lock()

    def load(path):
        return read_json_object(os.path.join(home, STATE_FILE)).get(path, {})

    def save(path, state):
        everything = read_json_object(os.path.join(home, STATE_FILE))
        everything[path] = state
        write_json(os.path.join(home, STATE_FILE), everything)

    def reader(name):
        path = next((p for p, n in DOCUMENTS.items() if n == name), None)
        if path not in ACTIONS:
            return lambda request: json_reply({"ok": True, "data": fixture(name)})
        return lambda request: json_reply({"ok": True, "data": overlay(path, fixture(name), load(path))})

    def writer(path):
        def write(request):
            with lock:
                return write_locked(request)

        def write_locked(request):
            body = request.json if isinstance(request.json, dict) else {}
            action = body.get("action")
            if action not in ACTIONS[path]:
                return refusal(400, "UNKNOWN_ACTION", "unknown action")
            state = load(path)
            lists = state.setdefault("lists", {})
            settings = state.setdefault("settings", {})
            listed = ACTIONS[path][action]
            if action == "revoke_representation_lease" and body.get("lease_id") and body["lease_id"] in [
                    entry.get("lease_id") for entry in lists.get(listed, [])]:
                return refusal(404, "LEASE_GONE", "the lease is gone")
            refused = apply_setting(settings, body)
            if refused:
                return refusal(refused[0], refused[1], refused[1])
            receipt = record_of(body)
            if listed:
                lists.setdefault(listed, []).append(receipt)
            save(path, state)
            reply = {"ok": True, "action": action, "accepted": True, "receipt": receipt}
            if action == "record_carrier_check":
                reply["model_id"] = body.get("model_id")
            if action == "prepare_dignified_retirement":
                reply["confirmation_phrase"] = RETIREMENT_PHRASE
            if "dignified_retirement" in action:
                reply["retirement_state"] = settings["dignified_retirement"]["state"]
            return json_reply(reply)
        return write

    def governance_on():
        return service.settings().get("deep_governance") is True

    def governance_read(request):
        if not governance_on():
            return refusal(404, "NOT_FOUND", "not found")
        return json_reply({"ok": True, "data": fixture("governance.json")})

    def governance_write(request):
        if not governance_on():
            return refusal(404, "NOT_FOUND", "not found")
        return writer("runtime-migration")(request)

    table = {("GET", PHONE + path): reader(name) for path, name in DOCUMENTS.items()}
    table.update({("POST", PHONE + path): writer(path) for path in WRITABLE})
    table[("GET", PHONE + "governance")] = governance_read
    table[("POST", PHONE + "governance")] = governance_write
    return table
