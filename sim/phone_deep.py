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
                                          The runtime path also packs and unpacks suitcases:
                                          "export_suitcase" answers {"ok", "suitcase_bundle"
                                          (memory lists, skills, keepsakes, character_pack; with
                                          bundle_sha256 when the setting suitcase_bundle_sha256 is
                                          true), "summary"}; "import_suitcase" answers {"ok",
                                          "import_receipt" (restored_slices, replayed_tombstones,
                                          pending_reverify_count, loss_report), "identity" (from
                                          the bundle's character_pack)}. While the setting
                                          suitcase_hold is true both wait (two minutes at most);
                                          400, 409, 500 with ok false and 404 are scenario rules
                                          on the path.

  GET  /api/phone/v02/honest-ux           {"ok", "data": provenance, diverged documents (md_conflicts),
                                          forget cases, rescaled co-practices, the budget, scraps,
                                          personal tools, periods and the crash reconciler's summary}
  GET  /api/phone/v02/ecology-growth      {"ok", "data": absence observations, memory opportunities,
                                          activity chains, partner sparks, standard evolutions}
  GET  /api/phone/v02/world-lineage       {"ok", "data": layered news, fact sources, the carrier
                                          profile and adaptation, body history, the backup guard,
                                          meaning versions, partner notes and lineage branches}
  POST the same three paths               the partner's actions, kept for the stand-in's life and
                                          shown by the next GET: {"ok": true, "action",
                                          "accepted": true}; an id the document does not hold
                                          gets 404 with its own reason_code (HOLD_NOT_FOUND and
                                          the like), an action it does not know 400 UNKNOWN_ACTION

What the actions leave shows in the next GET of their document (clues, rationales and missed-moment
material also on the entry they name; a clarified move leaves unseen_moves):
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
                  ALREADY_SEALED; retirement_status mirrors it for the page ({status,
                  confirmation_phrase, prepared_at, sealed_at, farewell_note_cn,
                  archive_manifest}); a queue decision sets its message's status in
                  proactive_outbound.pending_queue; the carrier card's members (device
                  presence, observability, the four-slot budget, ledger, affect, leases)
                  are fixed fixture values, but a revoked lease shows as REVOKED
  common ground   clarified_moves, shared_plan_revisions, communication_receipts,
                  revised_rationales, missed_moment_materials, async_coauthor_contributions

What the posts add is kept in <home>/deep-state.json. The documents are sim/fixtures/deep/*.json,
written as the companion's side holds them: regrets, private notes and operation keys at depth,
unshared and owner-only entries, file paths, unsafe album ids, chat logs, the private drawer, key
material in contacts and hidden counts, all of which the desktop must cut. Refusals, delays, 5xx and the like are scripted with scenario rules.
"""

import copy
import hashlib
import json
import os
import secrets
import threading
import time

import world_clock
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
SUITCASE_HOLD_LIMIT_S = 120  # a held suitcase call ends by itself after this
RETIREMENT_MANIFEST = {"summary_cn": "全部回忆、信物与手艺记录只读保留", "memories_count": 42, "keepsakes_count": 7,
                       "skills_count": 5}
QUEUE_DECISIONS = {"acknowledge": "ACKNOWLEDGED", "cancel": "CANCELLED"}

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


# The day after each fixture's newest date: the fixtures' dates move to the days up to yesterday.
FIXTURE_DAYS = {"agency_depth.json": "2025-06-02", "common_ground.json": "2025-05-02"}
LATEST_FIXTURE_DAY = "2026-12-16"


def fixture(name):
    with open(os.path.join(FIXTURES, name), encoding="utf-8") as f:
        return world_clock.shift_dates(json.load(f), FIXTURE_DAYS.get(name, LATEST_FIXTURE_DAY))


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
        retirement.update(state="PENDING_CONFIRMATION", confirmation_phrase=RETIREMENT_PHRASE,
                          prepared_at=world_clock.stamp_ago(0), archive_manifest=RETIREMENT_MANIFEST)
        retirement.update({k: body[k] for k in ("reason_cn", "farewell_note_cn") if k in body})
    elif action == "confirm_dignified_retirement":
        if retirement["state"] != "PENDING_CONFIRMATION":
            return 409, "RETIREMENT_NOT_PREPARED"
        if body.get("confirmation_phrase") != retirement.get("confirmation_phrase"):
            return 409, "CONFIRMATION_PHRASE_MISMATCH"
        farewell = body.get("farewell_note_cn", retirement.get("farewell_note_cn"))
        retirement.clear()
        retirement.update(state="RETIRED_ARCHIVE_SEALED", sealed_at=world_clock.stamp_ago(0),
                          archive_manifest=RETIREMENT_MANIFEST)
        if farewell:
            retirement["farewell_note_cn"] = farewell
    elif action == "cancel_dignified_retirement":
        retirement.clear()
        retirement["state"] = "ACTIVE"
    return None


def entries_of(doc, name):
    held = doc.get(name)
    held = held.get("entries", held.get("items")) if isinstance(held, dict) else held
    return [entry for entry in held if isinstance(entry, dict)] if isinstance(held, list) else []


def attach_to_entries(doc, lists):
    """What a post says about one entry of the document also shows on that entry: the clues on
    their incubation or inquiry, the partner's rationale on its decision, the supplied material on
    its missed moment; a clarified move leaves the unseen moves."""
    for clue in lists.get("incubation_clues", []):
        for inc in entries_of(doc, "open_incubations"):
            if clue.get("question_id") and inc.get("question_id") == clue["question_id"]:
                inc.setdefault("items", []).append({"clue_text": clue.get("clue_text")})
                inc["count"] = inc.get("count", 0) + 1
    for clue in lists.get("inquiry_clues", []):
        for inquiry in entries_of(doc, "inquiries"):
            if inquiry.get("inquiry_id") == clue.get("inquiry_id"):
                inquiry.setdefault("partner_clues", []).append({"clue_text": clue.get("clue_text")})
    for revised in lists.get("revised_rationales", []):
        for decision in entries_of(doc, "dual_rationale_decisions"):
            if decision.get("decision_id") == revised.get("decision_id"):
                decision["partner_rationale_cn"] = revised.get("new_rationale_cn")
    for material in lists.get("missed_moment_materials", []):
        for moment in entries_of(doc, "missed_moment_reconnections"):
            if moment.get("moment_id") == material.get("moment_id"):
                moment.update(status="PARTNER_SUPPLIED", material_note_cn=material.get("material_note_cn"))
    told = {entry.get("object_id") for name in ("clarifications", "clarified_moves") for entry in lists.get(name, [])}
    if isinstance(doc.get("unseen_moves"), list):
        doc["unseen_moves"] = [move for move in doc["unseen_moves"]
                               if not (isinstance(move, dict) and move.get("object_id") in told)]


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
    attach_to_entries(doc, lists)
    for key in ("trial_pad", "selective_suitcase", "dignified_retirement"):
        if key in settings:
            doc[key] = settings[key]
    if "runtime_mode" in settings:
        doc["runtime_mode"] = settings["runtime_mode"]
        doc["budget_mode"] = settings["runtime_mode"]["mode"]
        doc["budget_scale_pct"] = settings["runtime_mode"]["budget_scale_pct"]
    if "proactive_outbound" in settings:
        doc["proactive_outbound"] = dict(doc.get("proactive_outbound", {}), **settings["proactive_outbound"])
    if isinstance(doc.get("dignified_retirement"), dict) and "retirement_status" in doc:
        retirement = dict(doc["dignified_retirement"])
        state = retirement.pop("state", "ACTIVE")
        doc["retirement_status"] = dict(retirement, status="ACTIVE" if state == "NONE" else state)
    revoked = {entry.get("lease_id") for entry in lists.get("revoked_leases", [])}
    for lease in doc.get("representation_lease_health", {}).get("leases", []):
        if lease.get("lease_id") in revoked:
            lease["status"] = "REVOKED"
    decided = {entry.get("message_id"): QUEUE_DECISIONS.get(entry.get("decision"))
               for entry in lists.get("proactive_queue_decisions", [])}
    for message in doc.get("proactive_outbound", {}).get("pending_queue", []):
        if decided.get(message.get("message_id")):
            message["status"] = decided[message["message_id"]]
    return doc


def export_suitcase(body):
    """The day service's migration bundle as export_suitcase packs it."""
    mode = body.get("profile_mode") or "selective_practice"
    keep_practice = body.get("keep_practice") is not False
    skills = [{"skill_id": s, "label": s} for s in body.get("keep_skill_ids") or []]
    if keep_practice and not skills:
        skills = [{"skill_id": "tide-sketching", "label": "潮汐速写"}]
    bundle = {
        "schema": "ridiri.migration.bundle.v2",
        "profile_mode": mode,
        "keep_practice": keep_practice,
        "shared_memories": [{"memory_id": "m-harbour", "text": "一起在防波堤看日落"},
                            {"memory_id": "m-letter", "text": "第一封寄到的信"}],
        "vocabulary_entries": [{"term": "潮信", "meaning": "涨潮的消息"}],
        "migrated_skills": skills,
        "keepsakes": [{"keepsake_id": "k-shell", "label": "白色贝壳"}],
        "character_pack": {"display_name": "阿澄", "pronoun": "她", "persona": {"core": "温和、好奇"}},
    }
    if body.get("leave_behind_note"):
        bundle["leave_behind_note"] = body["leave_behind_note"]
    summary = {"profile_mode": mode, "shared_memories": 2, "migrated_skills": len(skills), "keepsakes": 1}
    return bundle, summary


def import_suitcase(body):
    """What import_suitcase restores from a bundle: the receipt and the identity it carried."""
    bundle = body.get("bundle") if isinstance(body.get("bundle"), dict) else {}
    pack = bundle.get("character_pack") if isinstance(bundle.get("character_pack"), dict) else {}
    slices = ["identity", "memory", "shares", "world"]
    if bundle.get("migrated_skills"):
        slices.append("practice")
    receipt = {
        "restored_slices": slices,
        "replayed_tombstones": [{"tombstone_id": "t-1"}, {"tombstone_id": "t-2"}],
        "pending_reverify_count": 1,
        "loss_report": {"summary_cn": "旧机的临时缓存没有带走", "omitted_slices": ["cache"]},
        "target_model_id": body.get("target_model_id", ""),
    }
    identity = {k: pack[k] for k in ("display_name", "pronoun") if k in pack}
    return receipt, identity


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
            if path == "runtime-migration" and action in ("export_suitcase", "import_suitcase"):
                return suitcase(action, body)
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

    def suitcase(action, body):
        held_until = time.monotonic() + SUITCASE_HOLD_LIMIT_S
        while service.settings().get("suitcase_hold") is True and time.monotonic() < held_until:
            time.sleep(0.02)
        if action == "export_suitcase":
            bundle, summary = export_suitcase(body)
            if service.settings().get("suitcase_bundle_sha256") is True:
                bundle["bundle_sha256"] = hashlib.sha256(
                    json.dumps(bundle, sort_keys=True).encode("utf-8")).hexdigest()
            return json_reply({"ok": True, "suitcase_bundle": bundle, "summary": summary})
        receipt, identity = import_suitcase(body)
        return json_reply({"ok": True, "import_receipt": receipt, "identity": identity})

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
    table.update(honest_envelope_routes())
    return table


# The honest-UX and wave-B documents: the partner's accepted actions change them.

HONEST_DOCUMENTS = {
    "honest-ux": "honest_ux.json",
    "ecology-growth": "ecology_growth.json",
    "world-lineage": "world_lineage.json",
}


def find_entry(entries, key, value):
    for entry in entries if isinstance(entries, list) else []:
        if isinstance(entry, dict) and entry.get(key) == value:
            return entry
    return None


def not_held(code):
    return refusal(404, code, "not held")


def honest_ux_action(doc, body):
    action = body.get("action")
    if action == "clarify_forget_scope":
        case = find_entry(doc["forget_cases"], "case_id", body.get("case_id"))
        if case is None:
            return not_held("HOLD_NOT_FOUND")
        case.update(status="SCOPE_CLARIFIED", scope_choice=body.get("scope_choice"))
    elif action == "request_forget_scope_hold":
        doc["forget_cases"].append({"case_id": body.get("case_id") or "forget-%d" % (len(doc["forget_cases"]) + 1),
                                    "status": "HOLD_PENDING_SCOPE_CLARIFICATION",
                                    "target_domain": body.get("target_domain", "unsure")})
    elif action == "confirm_rescaled_copractice":
        practice = find_entry(doc["rescaled_copractices"], "practice_id", body.get("practice_id"))
        if practice is None:
            return not_held("PRACTICE_NOT_FOUND")
        practice.update(partner_confirmed=body.get("confirmed") is True, scale_mode=body.get("scale_mode"),
                        status="CONFIRMED" if body.get("confirmed") is True else practice.get("status"))
    elif action == "propose_rescaled_copractice":
        doc["rescaled_copractices"].append({
            "practice_id": body.get("practice_id") or "cp-%d" % (len(doc["rescaled_copractices"]) + 1),
            "title": body.get("title"), "scale_mode": body.get("scale_mode"), "status": "PARTNER_PROPOSED",
            "proposed_by": "partner", "pending_subject_decision": True})
    elif action == "mark_representation_divergence_seen":
        artifact = find_entry(doc["md_conflicts"], "artifact_id", body.get("artifact_id"))
        if artifact is None:
            return not_held("ARTIFACT_NOT_FOUND")
        artifact["divergence_seen"] = True
    else:
        return None
    return True


def ecology_action(doc, body):
    action = body.get("action")
    if action == "suggest_ecology_spark":
        doc["partner_ecology_sparks"].append({key: body[key] for key in ("theme_cn", "spark_text_cn", "linked_kind")
                                              if key in body})
    elif action == "acknowledge_absence_observation":
        observation = find_entry(doc["absence_observations"], "observation_id", body.get("observation_id"))
        if observation is None:
            return not_held("OBSERVATION_NOT_FOUND")
        observation["acknowledged_by_partner"] = True
        if body.get("note_cn"):
            observation["partner_note_cn"] = body["note_cn"]
    else:
        return None
    return True


def lineage_action(doc, body):
    action = body.get("action")
    if action == "propose_meaning_note":
        doc["partner_meaning_notes"].append({key: body[key] for key in ("subject_title_cn", "note_cn", "subject_ref")
                                             if key in body})
    elif action == "record_layered_news_item":
        layer = {"EXTERNAL_REAL_FACT": "external_real_facts", "UNVERIFIED_HEARSAY": "unverified_hearsay"}.get(
            body.get("layer"))
        if layer is None:
            return refusal(403, "FORBIDDEN_LAYER", "not the partner's layer")
        doc["layered_news"][layer].append({key: body[key] for key in
                                           ("layer", "title_cn", "summary_cn", "source_ref", "source_id")
                                           if key in body})
    elif action == "register_external_fact_source":
        doc["fact_sources"].append({key: body[key] for key in ("title_cn", "source_kind", "source_ref", "trust_tier")
                                    if key in body})
    elif action == "sync_carrier_profile_and_adapt_habits":
        doc["carrier_profile"].update({key: value for key, value in body.items()
                                       if key not in ("action", "operation_key")})
        doc["carrier_adaptation"]["carrier_kind"] = body.get("carrier_kind")
    else:
        return None
    return True


HONEST_ACTIONS = {"honest-ux": honest_ux_action, "ecology-growth": ecology_action, "world-lineage": lineage_action}


def honest_envelope_routes():
    documents = {}
    lock = threading.Lock()

    def document(path):
        if path not in documents:
            documents[path] = fixture(HONEST_DOCUMENTS[path])
        return documents[path]

    def read(path):
        def serve(request):
            with lock:
                return json_reply({"ok": True, "data": copy.deepcopy(document(path))})
        return serve

    def write(path):
        def serve(request):
            body = request.json if isinstance(request.json, dict) else {}
            with lock:
                done = HONEST_ACTIONS[path](document(path), body)
            if done is None:
                return refusal(400, "UNKNOWN_ACTION", "unknown action")
            if done is not True:
                return done
            return json_reply({"ok": True, "action": body.get("action"), "accepted": True})
        return serve

    table = {}
    for path in HONEST_DOCUMENTS:
        table[("GET", PHONE + path)] = read(path)
        table[("POST", PHONE + path)] = write(path)
    return table
