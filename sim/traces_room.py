"""The companion's room as the stand-in day service keeps it: the living-traces document's data
(sim/fixtures/traces/living-traces.json to start with) and the partner's seven actions on it.

Each action is act(room, body) -> (status, answer): it changes the room in place when it accepts
the request (the caller keeps the room only then) and answers {ok, status, data} with the whole
room, or a refusal {ok false, reason, reason_code}.

  preview_placement           the free slots of a shared zone (capacity_slots less the objects placed
                              there): can_place, slots_used_before, slots_after, summary_cn;
                              changes nothing
  partner_bring_item          a new object in a shared zone with a free slot, also reachable
  partner_move_shared_object  a shared object into another shared zone with a free slot
  partner_propose_use         proposed_use on a shared object
  leave_partner_trace         a partner sticker first among active_traces; the answer names its
                              trace_id
  clear_partner_trace         takes back one of the partner's own stickers
  adjust_microzone_comfort    window_state, lamp_on, lamp_angle of the microzone ecology

Refusals: a place or object that is not there or is the companion's own (404 TARGET_NOT_FOUND,
OBJECT_NOT_FOUND, TRACE_NOT_FOUND), a full zone (409 NO_FREE_SLOT), the companion's sticker
(409 TRACE_NOT_PARTNERS).
"""

import copy
import secrets
from datetime import datetime, timedelta, timezone

TOWN_ZONE = timezone(timedelta(hours=8))
PRIVATE_VISIBILITY = {"hidden", "private", "unshared", "solo_only", "owner_only", "subject_only", "partner_hidden"}


def now_text():
    """Now in the town's zone, to the millisecond, so stickers left within one second still
    sort by when they were left."""
    return datetime.now(TOWN_ZONE).isoformat(timespec="milliseconds")


def same_id(a, b):
    return isinstance(a, str) and isinstance(b, str) and a.strip().lower() == b.strip().lower()


def private(entry):
    """The companion's own: flagged private, or named like a private place."""
    if not isinstance(entry, dict):
        return True
    if any(entry.get(k) is True for k in ("private", "is_private", "private_only")):
        return True
    if str(entry.get("visibility", "")).strip().lower() in PRIVATE_VISIBILITY:
        return True
    ids = " ".join(str(entry.get(k, "")) for k in ("zone_id", "object_id", "parent_id", "container_object_id"))
    return "private" in ids.lower() or "hidden" in ids.lower()


def space(room):
    return room.setdefault("matter_space", {})


def zones(room):
    return [z for z in space(room).get("zones", []) if isinstance(z, dict)]


def objects(room):
    return [o for o in space(room).get("objects", []) if isinstance(o, dict)]


def shared_zone(room, zone_id):
    for zone in zones(room):
        if same_id(zone.get("zone_id"), zone_id):
            return None if private(zone) else zone
    return None


def shared_object(room, object_id):
    for obj in objects(room):
        if same_id(obj.get("object_id"), object_id):
            return None if private(obj) else obj
    return None


def placed_in(room, zone_id):
    return [o for o in objects(room) if same_id(o.get("parent_id"), zone_id)]


def refusal(status, code, reason):
    return status, {"ok": False, "reason": reason, "reason_code": code}


def accepted(room, status):
    return 200, {"ok": True, "status": status, "data": document(room)}


def slots(room, zone):
    """(capacity, used): capacity 0 when the zone names none."""
    capacity = zone.get("capacity_slots")
    capacity = capacity if isinstance(capacity, int) and capacity > 0 else 0
    return capacity, len(placed_in(room, zone.get("zone_id")))


def document(room):
    """The room as GET shows it: the EMPTY or OCCUPIED boundary states of the shared zones count the
    shared objects that lie there now."""
    doc = copy.deepcopy(room)
    states = doc.get("zone_boundary_states")
    if isinstance(states, dict):
        for zone_id, entry in states.items():
            status = str(entry.get("storage_status") or entry.get("status") or "").strip().upper() \
                if isinstance(entry, dict) else ""
            if status in ("EMPTY", "OCCUPIED") and shared_zone(room, zone_id) is not None:
                count = len([o for o in placed_in(room, zone_id) if not private(o)])
                entry.pop("status", None)
                entry["storage_status"] = "OCCUPIED" if count else "EMPTY"
                entry["item_count"] = count
    return doc


def preview_placement(room, body):
    zone = shared_zone(room, body.get("target_parent_id"))
    if zone is None:
        return refusal(404, "TARGET_NOT_FOUND", "没有找到这个位置")
    capacity, used = slots(room, zone)
    label = zone.get("label_cn") or "这里"
    can_place = capacity == 0 or used < capacity
    preview = {
        "can_place": can_place, "mutated_state": False, "target_parent_id": zone["zone_id"],
        "target_label_cn": label, "slots_used_before": used, "slots_after": used + 1 if can_place else used,
        "predicted_effects_cn": ["放下后%s会多一件东西" % label],
    }
    if capacity:
        preview["capacity_slots"] = capacity
    if can_place:
        preview["summary_cn"] = "%s还有空位，放得下" % label
    else:
        preview["blocking_reason_cn"] = "%s已经放满了" % label
    return 200, {"ok": True, "status": "previewed", "data": preview}


def free_zone(room, zone_id):
    """(zone, None) when the zone is shared and has a free slot; (None, refusal) otherwise."""
    zone = shared_zone(room, zone_id)
    if zone is None:
        return None, refusal(404, "TARGET_NOT_FOUND", "没有找到这个位置")
    capacity, used = slots(room, zone)
    if capacity and used >= capacity:
        return None, refusal(409, "NO_FREE_SLOT", "那里已经放满了")
    return zone, None


def bring_item(room, body):
    zone, refused = free_zone(room, body.get("target_parent_id"))
    if refused:
        return refused
    object_id = "obj-" + secrets.token_hex(4)
    obj = {"object_id": object_id, "label_cn": body.get("label_cn"), "item_kind": body.get("item_kind"),
           "parent_id": zone["zone_id"], "effective_zone_id": zone["zone_id"], "brought_by": "partner",
           "brought_at": now_text()}
    if "portions" in body:
        obj["portions_left"] = body["portions"]
    for key in ("cook_state", "thermal", "lent_to_subject", "inscribed_text_cn", "material_units", "assembly_role"):
        if key in body:
            obj[key] = body[key]
    space(room).setdefault("objects", []).append(obj)
    room.setdefault("reachable_objects", []).append(
        {"object_id": object_id, "label_cn": body.get("label_cn"), "traits": ["movable"],
         "location_hint": zone.get("label_cn", "")})
    return accepted(room, "brought")


def move_shared_object(room, body):
    obj = shared_object(room, body.get("object_id"))
    if obj is None:
        return refusal(404, "OBJECT_NOT_FOUND", "没有找到这件东西")
    zone, refused = free_zone(room, body.get("target_parent_id"))
    if refused:
        return refused
    obj["parent_id"] = zone["zone_id"]
    obj["effective_zone_id"] = zone["zone_id"]
    return accepted(room, "moved")


def propose_use(room, body):
    obj = shared_object(room, body.get("object_id"))
    if obj is None:
        return refusal(404, "OBJECT_NOT_FOUND", "没有找到这件东西")
    obj["proposed_use"] = {"proposed_use_cn": body.get("proposed_use_cn"), "use_status": "proposed",
                           "proposed_at": now_text()}
    return accepted(room, "proposed")


def reachable(room, object_id):
    for obj in room.get("reachable_objects", []) + objects(room):
        if isinstance(obj, dict) and same_id(obj.get("object_id"), object_id):
            return None if private(obj) else obj
    return None


def leave_trace(room, body):
    obj = reachable(room, body.get("object_id"))
    if obj is None:
        return refusal(404, "OBJECT_NOT_FOUND", "没有找到这件东西")
    trace = {"trace_id": "trace-" + secrets.token_hex(4), "object_id": obj["object_id"],
             "object_label_cn": obj.get("label_cn", ""), "author_side": "partner",
             "gesture_cn": body.get("gesture_cn"), "state_sticker_cn": body.get("state_sticker_cn"),
             "fade_mode": body.get("fade_mode"), "created_at": now_text()}
    if "ttl_minutes" in body:
        trace["ttl_minutes"] = trace["remaining_minutes"] = body["ttl_minutes"]
    room.setdefault("active_traces", []).insert(0, trace)
    status, answer = accepted(room, "left")
    answer["trace_id"] = trace["trace_id"]
    return status, answer


def clear_trace(room, body):
    traces = room.setdefault("active_traces", [])
    for i, trace in enumerate(traces):
        if isinstance(trace, dict) and trace.get("trace_id") == body.get("trace_id") and not private(trace):
            if str(trace.get("author_side", "")).strip().lower() != "partner":
                return refusal(409, "TRACE_NOT_PARTNERS", "这张贴纸不是你留的")
            del traces[i]
            return accepted(room, "cleared")
    return refusal(404, "TRACE_NOT_FOUND", "没有找到这张贴纸")


def adjust_comfort(room, body):
    ecology = room.setdefault("microzone_ecology", {})
    for key in ("window_state", "lamp_on", "lamp_angle"):
        if key in body:
            ecology[key] = body[key]
    if "note_cn" in body:
        ecology["partner_note_cn"] = body["note_cn"]
    return accepted(room, "adjusted")


ACTIONS = {
    "preview_placement": preview_placement,
    "partner_bring_item": bring_item,
    "partner_move_shared_object": move_shared_object,
    "partner_propose_use": propose_use,
    "leave_partner_trace": leave_trace,
    "clear_partner_trace": clear_trace,
    "adjust_microzone_comfort": adjust_comfort,
}
