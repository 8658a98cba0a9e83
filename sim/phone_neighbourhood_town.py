"""The stand-in day service's everyday town documents: the companion's town ecology, its embodied
social life and its clock.

  GET  /api/phone/v03/ecology           the ecology document
  POST /api/phone/v03/ecology           offer_stipend, withdraw_stipend, offer_item_gift,
                                        withdraw_item_gift, offer_sick_care, ack_outbound_read,
                                        push_external_fact, configure_outbound_quota
                                        (ack_outbound_read finds its record by record_id,
                                        else outbound_id)
  GET  /api/phone/v03/embodied-social   the embodied social document
  POST /api/phone/v03/embodied-social   set_partner_presence, propose_contact, respond_contact,
                                        release_contact, wash_dishes, restock_pantry, lend_item,
                                        suggest_item_use, preview_lamp_move
  GET  /api/phone/v03/clock             the clock document (read only)

Neutral by default, as the chat turn's gates read the ecology and embodied documents before every
turn: no illness, nobody in the room, no idle moment. The scenario setting
"v03_town": true (make run's demo switches it on) serves the lived-in documents of
sim/fixtures/v03/ instead: an illness on its second day (observed_at is the time of the read), the
wallet with savings, jobs and deliberations, stipend escrows (one without a status) and gifts (one
WITHDRAWN_BY_PARTNER), facts, deliveries, slow letters and the quota policy; the pantry with a
spoiled dish and a full sink, the hands, a contact the companion proposed, the neighbours with
their encounters and habits; an idle moment and a coat drying. They also hold what the partner
views leave out (private notes and diaries at depth, raw payloads, drafts, objects that hide
themselves, the evaporable thoughts).

The one world (sim/world_state.py) stands in both: the economy's balances and ledger are the one
wallet's, the embodied posture the companion's pose; the lived-in documents take the town's name,
the solar term and the weather's forecast, and their dates move to the days up to yesterday.

Accepted operations change the document they act on (neutral or lived-in), kept in
<home>/v03-town.json, so the next GET shows them; the posted presence_mode is stored as
partner_presence. Every POST is journaled by the service; an unknown action is refused with 400
UNKNOWN_ACTION, any other refusal, 403, 404 or older-form trigger comes from scenario rules.
"""

import copy
import json
import os
import secrets
import threading

import world_clock
from stand_in import json_reply, read_json_object, write_json

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "v03")
FIXTURE_DAY = "2025-03-15"  # the day after the fixtures' newest dates: they move to the days up to yesterday
STATE_FILE = "v03-town.json"
ECOLOGY_PATH = "/api/phone/v03/ecology"
EMBODIED_PATH = "/api/phone/v03/embodied-social"
CLOCK_PATH = "/api/phone/v03/clock"
ILLNESS_OPENED_HOURS_AGO = 30


def now_text(delta_hours=0):
    return world_clock.stamp_ago(delta_hours * 3600)


def new_id(prefix):
    return prefix + "-" + secrets.token_hex(4)


# ---- the documents ----

def neutral_ecology():
    return {
        "illness": {"phase": "healthy", "severity": "", "symptom_tags": [], "blocks_adult_intimacy": False},
        "economy": {"savings_goals": [], "budget_deliberations": []},
    }


def neutral_embodied():
    return {"embodied_contact": {
        "partner_presence": "absent", "posture": "", "active_contact": "none",
        "hand_slots": {"left_hand": {"state": "free"}, "right_hand": {"state": "free"}},
    }}


def neutral_clock():
    return {"accountability_partitions": {"evaporable_pool": {"items": []}},
            "meaningless_idle": {"active": False}, "slow_variables": {}}


def fixture(name):
    with open(os.path.join(FIXTURES, name), encoding="utf-8") as f:
        return world_clock.shift_dates(json.load(f), FIXTURE_DAY)


def lived_in(kind, world):
    """A lived-in document as the town is now: its dates up to yesterday, the town's name, the
    season's and the weather's words (sim/world_state.py)."""
    doc = fixture({"ecology": "ecology.json", "embodied_social": "embodied-social.json", "clock": "clock.json"}[kind])
    weather = world.weather()
    if kind in ("ecology", "embodied_social"):
        bridge = doc.get("reality_bridge") if kind == "ecology" else doc
        bridge["world_theme_label"] = world.town_name()
    if kind == "ecology":
        doc["illness"]["episode_opened_at"] = now_text(ILLNESS_OPENED_HOURS_AGO)
        season = world.season()
        claims = {c.get("category"): c for c in doc["reality_bridge"]["external_claims"] if isinstance(c, dict)}
        claims["solar_term"]["summary"] = "%s，%s" % (world_clock.term_phrase(season["term"]),
                                                     world_clock.SEASON_SIGNS[season["code"]]["phenology_cn"])
        claims["weather"]["summary"] = weather["forecast_cn"]
    if kind == "clock":
        doc["meaningless_idle"]["started_at"] = now_text(0.25)
        doc["meaningless_idle"]["label"] = "看着窗外的%s发呆" % weather["sky_cn"]
    return doc


def base_document(kind, lived, world):
    if lived:
        return lived_in(kind, world)
    return {"ecology": neutral_ecology, "embodied_social": neutral_embodied, "clock": neutral_clock}[kind]()


def lay_wallet(doc, wallet):
    """The ecology's economy as the one wallet (sim/world_wallet.py) stands: its balances in cents
    and yen, its ledger."""
    economy = as_object(doc, "economy")
    cents = wallet["balance"] * 100
    economy.update(available_balance_cents=cents, wallet_balance_cents=cents,
                   gift_balance_cents=wallet["gift_balance"] * 100, subject_balance_jpy=wallet["balance"])
    economy["ledger_entries"] = [ledger_entry(e) for e in wallet["ledger"]]
    return doc


def ledger_entry(entry):
    """A wallet entry as the ecology's ledger lists it; a spend keeps its receipt to itself."""
    listed = {"entry_id": entry["entry_id"], "entry_kind": entry["kind"], "title": entry["title"],
              "amount_cents": abs(entry["amount"]) * 100, "direction": "CREDIT" if entry["amount"] > 0 else "DEBIT",
              "at": entry["at"]}
    if entry["amount"] < 0:
        listed["raw_payload"] = {"receipt": entry["title"]}
    return listed


def lay_posture(doc, position):
    """The embodied contact's posture is the companion's pose (sim/world_state.py)."""
    contact = doc.get("embodied_contact")
    if isinstance(contact, dict) and contact.get("posture"):
        contact["posture"] = position["pose"]
    return doc


def as_list(parent, key):
    """parent[key] as a list kept in parent (a single object becomes a list of one)."""
    value = parent.get(key)
    if isinstance(value, dict):
        value = [value]
    if not isinstance(value, list):
        value = []
    parent[key] = value
    return value


def as_object(parent, key):
    value = parent.get(key)
    if not isinstance(value, dict):
        value = parent[key] = {}
    return value


class Town:
    """The three documents as the operations left them, per kind of document (neutral or
    lived-in), in <home>/v03-town.json."""

    def __init__(self, home, world):
        self.path = os.path.join(home, STATE_FILE)
        self.lock = threading.Lock()
        self.world = world

    def document(self, kind, lived):
        with self.lock:
            kept = read_json_object(self.path).get(self.slot(lived), {}).get(kind)
        return kept if isinstance(kept, dict) else base_document(kind, lived, self.world)

    def change(self, kind, lived, update):
        """Runs update(document) on the kept document and keeps what it made; gives update's
        result and the document."""
        with self.lock:
            state = read_json_object(self.path)
            slot = state.get(self.slot(lived))
            if not isinstance(slot, dict):
                slot = state[self.slot(lived)] = {}
            doc = slot.get(kind)
            if not isinstance(doc, dict):
                doc = base_document(kind, lived, self.world)
            result = update(doc)
            slot[kind] = doc
            write_json(self.path, state)
        return result, doc

    @staticmethod
    def slot(lived):
        return "lived_in" if lived else "neutral"


# ---- the ecology's operations: each changes the document and gives the reply's status ----

def economy_of(doc):
    return as_object(doc, "economy")


def recount_pending_gifts(economy):
    gifts = [g for g in as_list(economy, "item_gift_escrow") if isinstance(g, dict)]
    economy["item_gift_escrow_pending_count"] = sum(
        1 for g in gifts if str(g.get("status", "OFFERED")).upper() in ("OFFERED", "PENDING", "PENDING_ESCROW"))


def offer_stipend(doc, body):
    escrow = {"escrow_id": new_id("esc"), "amount_cents": body.get("amount_cents"), "status": "PENDING_ESCROW",
              "offered_at": now_text(), "operation_key": body.get("operation_key")}
    if isinstance(body.get("note"), str):
        escrow["note"] = body["note"]
    as_list(economy_of(doc), "partner_stipend_escrow").append(escrow)
    return "PENDING_ESCROW"


def withdraw_stipend(doc, body):
    wanted = body.get("escrow_id") or body.get("stipend_id")
    economy = economy_of(doc)
    economy["partner_stipend_escrow"] = [
        e for e in as_list(economy, "partner_stipend_escrow")
        if not (isinstance(e, dict) and wanted in (e.get("escrow_id"), e.get("stipend_id"), e.get("id")))]
    return "WITHDRAWN"


def offer_item_gift(doc, body):
    gift = {"gift_id": new_id("gift"), "status": "OFFERED", "offered_at": now_text()}
    for key in ("item_label_cn", "item_kind", "target_zone_id", "estimated_jpy", "note", "operation_key"):
        if key in body:
            gift[key] = body[key]
    economy = economy_of(doc)
    as_list(economy, "item_gift_escrow").append(gift)
    recount_pending_gifts(economy)
    return "OFFERED"


def withdraw_item_gift(doc, body):
    economy = economy_of(doc)
    for gift in as_list(economy, "item_gift_escrow"):
        if isinstance(gift, dict) and gift.get("gift_id") == body.get("gift_id"):
            gift["status"] = "WITHDRAWN_BY_PARTNER"
    recount_pending_gifts(economy)
    return "WITHDRAWN_BY_PARTNER"


def offer_sick_care(doc, body):
    support = {"care_kind": body.get("care_kind"), "by": "partner", "offered_at": now_text()}
    if isinstance(body.get("note"), str):
        support["note"] = body["note"]
    as_list(as_object(doc, "illness"), "recovery_supports").append(support)
    return "CARE_RECEIVED"


def outbound_gate_of(doc):
    return as_object(as_object(doc, "reality_bridge"), "outbound_gate")


def ack_outbound_read(doc, body):
    wanted = body.get("record_id") or body.get("outbound_id")
    for record in as_list(outbound_gate_of(doc), "outbound_records"):
        if isinstance(record, dict) and wanted in (record.get("outbound_id"), record.get("delivery_id"), record.get("id")):
            record.update({"acked": True, "read_at": now_text(), "epistemic_state": "partner_read_acked"})
    return "ACKED"


def push_external_fact(doc, body):
    claim = {"claim_id": new_id("claim"), "received_at": now_text()}
    for key in ("category", "source", "summary"):
        claim[key] = body.get(key)
    as_list(as_object(doc, "reality_bridge"), "external_claims").append(claim)
    return "RECEIVED"


QUOTA_TIMES = {"quiet_hours_start": ("quiet_hours_start", "quiet_start_hhmm"),
               "quiet_hours_end": ("quiet_hours_end", "quiet_end_hhmm")}
QUOTA_CAPS = ("daily_proactive_cap", "weekly_proactive_cap", "monthly_letter_cap", "daily_proactive_quota",
              "daily_max_messages", "daily_limit", "backoff_streak_limit", "enabled_channels")


def configure_outbound_quota(doc, body):
    policy = as_object(outbound_gate_of(doc), "policy")
    for name, sources in QUOTA_TIMES.items():
        given = [body[s] for s in sources if isinstance(body.get(s), str)]
        if given:
            policy[name] = given[0]
    for cap in QUOTA_CAPS:
        if cap in body:
            policy[cap] = body[cap]
    return "CONFIGURED"


ECOLOGY_OPS = {
    "offer_stipend": offer_stipend, "withdraw_stipend": withdraw_stipend, "offer_item_gift": offer_item_gift,
    "withdraw_item_gift": withdraw_item_gift, "offer_sick_care": offer_sick_care,
    "ack_outbound_read": ack_outbound_read, "push_external_fact": push_external_fact,
    "configure_outbound_quota": configure_outbound_quota,
}


# ---- the embodied social life's operations ----

def contact_of(doc):
    return as_object(doc, "embodied_contact")


def set_partner_presence(doc, body):
    contact = contact_of(doc)
    contact["partner_presence"] = body.get("presence_mode")
    for key in ("pose", "declared_minutes"):
        if key in body:
            contact["partner_" + key] = body[key]
    return "PRESENCE_SET"


def propose_contact(doc, body):
    contact = contact_of(doc)
    contact["pending_proposal"] = {"proposal_id": new_id("cp"), "contact_kind": body.get("contact_kind"),
                                   "proposed_by": "partner", "proposed_at": now_text()}
    contact["pending_initiator"] = "partner"
    return "PROPOSED"


def respond_contact(doc, body):
    contact = contact_of(doc)
    pending = contact.get("pending_proposal") if isinstance(contact.get("pending_proposal"), dict) else {}
    decision = str(body.get("decision", "")).lower()
    if decision == "later":
        return "DEFERRED"
    if decision == "accept":
        contact["active_contact"] = {"contact_kind": pending.get("contact_kind", "sit_close"), "since": now_text()}
    elif decision == "gentle_shift":
        contact["active_contact"] = {"contact_kind": "sit_close", "since": now_text()}
    contact.pop("pending_proposal", None)
    contact.pop("pending_initiator", None)
    return decision.upper() or "ANSWERED"


def release_contact(doc, body):
    contact = contact_of(doc)
    contact["active_contact"] = "none"
    contact.pop("pending_proposal", None)
    contact.pop("pending_initiator", None)
    return "RELEASED"


def wash_dishes(doc, body):
    kitchen = as_object(doc, "kitchen")
    left = kitchen.get("sink_dishes") if isinstance(kitchen.get("sink_dishes"), int) else 0
    count = body.get("count") if isinstance(body.get("count"), int) else left
    kitchen["sink_dishes"] = max(0, left - count)
    return "WASHED"


def restock_pantry(doc, body):
    items = as_list(as_object(doc, "kitchen"), "pantry_items")
    for item in items:
        if isinstance(item, dict) and item.get("ingredient_id") == body.get("ingredient_id"):
            units = item.get("units") if isinstance(item.get("units"), int) else 0
            item["units"] = units + body.get("units_added", 0)
            return "RESTOCKED"
    items.append({"ingredient_id": body.get("ingredient_id"), "label": body.get("label"),
                  "units": body.get("units_added"), "unit_name": body.get("unit_name"),
                  "category": body.get("category")})
    return "RESTOCKED"


def accepted_only(status):
    return lambda doc, body: status


EMBODIED_OPS = {
    "set_partner_presence": set_partner_presence, "propose_contact": propose_contact,
    "respond_contact": respond_contact, "release_contact": release_contact, "wash_dishes": wash_dishes,
    "restock_pantry": restock_pantry, "lend_item": accepted_only("LENT"),
    "suggest_item_use": accepted_only("SUGGESTED"), "preview_lamp_move": accepted_only("PREVIEWED"),
}


# ---- the routes ----

def routes(service, home):
    world = service.world
    town = Town(home, world)

    def lived():
        return world.lived_in()

    def read(kind):
        doc = copy.deepcopy(town.document(kind, lived()))
        if kind == "ecology":
            lay_wallet(doc, world.wallet().summary())
        if kind == "embodied_social":
            lay_posture(doc, world.position())
        if lived() and kind == "ecology":
            doc["observed_at"] = now_text()
        return doc

    def getter(kind):
        return lambda request: json_reply({"ok": True, "data": read(kind)})

    def poster(kind, operations):
        def post(request):
            body = request.json
            operation = operations.get(body.get("action"))
            if operation is None:
                return json_reply({"ok": False, "reason": "unknown action", "reason_code": "UNKNOWN_ACTION"}, 400)
            status, _ = town.change(kind, lived(), lambda doc: operation(doc, body))
            return json_reply({"ok": True, "status": status, "action": body.get("action"), "data": read(kind)})
        return post

    return {
        ("GET", ECOLOGY_PATH): getter("ecology"),
        ("POST", ECOLOGY_PATH): poster("ecology", ECOLOGY_OPS),
        ("GET", EMBODIED_PATH): getter("embodied_social"),
        ("POST", EMBODIED_PATH): poster("embodied_social", EMBODIED_OPS),
        ("GET", CLOCK_PATH): getter("clock"),
    }
