"""The stand-in day service's phone paths of the companion's inner life that are not read before
a chat turn:

  GET  /api/phone/stance/containment   the shared desk: {"ok", "data": {shared_desk_table,
                                       object_containment, stance_revisions, ...}}
  POST /api/phone/stance/containment   the partner's desk actions below
  GET  /api/phone/body/sensory         the room's sensory field (below)
  POST /api/phone/body/sensory         the partner's sensory notes (below)

The desk holds two dishes, a copresence state, four containers (a mug, a lidded tin on the
bookshelf, a small box nested in it, a planter box) with items in them, and the companion's
stances (one shared, one unshared, one whose source was withdrawn). The document carries every
member the page reads and every key the partner's view drops (private notes, raw internals,
private stances, subject-only notes, operation keys, a planter's affinity and soil moisture).

Partner actions (each answers {"ok", "status", "data": the new desk} or a refusal with a
reason_code, HTTP 200):
  take_portion {dish_id, portions}        DISH_EMPTY_NO_PORTIONS_LEFT, INSUFFICIENT_PORTIONS_REMAINING
  clear_table_dish {dish_id, discard_remaining}
                                          DISH_NOT_EMPTY_REQUIRE_DISCARD_FLAG while portions remain
  partner_bring_snack {title, kind, portions, initial_temperature}
  propose_copresence {target_mode}        a pending proposal the companion answers later
  switch_copresence_mode {mode}, respond_copresence {decision}, exit_copresence
  partner_move_container {container_id, to_place_id}
                                          the container moves; the companion's impression goes stale
  nest_container {container_id, parent_container_id | to_place_id}
  set_container_open_state {container_id, open_state}
  partner_place_in_container {container_id, title}
                                          CONTAINER_FULL at capacity, CONTAINER_CLOSED when locked
  observe_current_room                    every impression is current again
  mark_source_updated {scope_ref, new_source_revision}, revoke_stance_source {scope_ref}
Unknown ids give DISH_NOT_FOUND, CONTAINER_NOT_FOUND or STANCE_SOURCE_NOT_FOUND; other actions
400 UNKNOWN_ACTION. Refusals, 404 and retry triggers of tests come from scenario rules. The desk
lives in the service's process.

The sensory field's document (data):
  channels
    auditory        attenuation (none, partial_window, closed_window_not_soundproof,
                    headphones_ambient_filter, outdoor_direct, unknown), clarity (clear, softened,
                    muffled, unknown), quietness (quiet, gentle_background, lively, noisy, unknown),
                    headphones_ambient_filter (bool), local_sounds [{source, summary}],
                    adjacent_unseen_sounds [{place_id, place_label, summary}]
    visual          lighting_band (dim_lamp_pool, warm_reading_light, window_glare,
                    natural_daylight, unlit_indoor, outdoor_open, unknown), reading_suitability
                    (comfortable, glare_near_window, too_dim, unknown), cues [{label, summary}]
    olfactory       status (active, disabled_by_preference), scent_note_enabled, cues [{label, summary}]
    sensory_load    load_band (calm, noticeable, elevated, unknown), suggested_adjustments [{code, label}]
  sound_cards             the companion's text sound cards [{card_id, title, place_label,
                          heard_sources, impression_note, shared, operation_key}]: one shared, one not
  sound_cards_summary     {shared_count, private_count, total_count}
  partner_sensory_notes   the partner's notes [{note_id, text, created_at, by}], at most three
  note_limit              3
and the counts the partner's view drops (private_count, total_count, hidden_count,
unshared_count) and a private_note. Actions ({"ok", "status", "data"} or a refusal):
  leave_sensory_note {text}       PARTNER_SENSORY_NOTE_LIMIT with three notes kept
  remove_sensory_note {note_id}   NOTE_NOT_FOUND for another id
  clear_sensory_notes
The notes live in the service's process.
"""

import copy
import threading
import time

from stand_in import json_reply

DESK = {
    "schema": "stance_containment.v2",
    "shared_desk_table": {
        "copresence": {"mode": "off", "status_line": "各自在书桌两边做事", "pending_proposal": None},
        "table_dishes": [
            {"dish_id": "dish-almond-cookies", "title": "杏仁小饼干", "kind": "snack_plate", "portions_remaining": 3,
             "initial_portions": 4, "temperature_band": "room_temp", "private_note": "她偷吃了一块"},
            {"dish_id": "dish-oolong", "title": "乌龙茶", "kind": "teapot", "portions_remaining": 0,
             "initial_portions": 2, "temperature_band": "cooled"},
        ],
        "primary_activity": {"label": "整理旧信件", "interruptible": True},
    },
    "object_containment": {
        "containers": [
            {"container_id": "mug-blue", "label": "蓝色马克杯", "place_id": "study_desk", "open_state": "open_top",
             "has_lid": False, "capacity": 3, "occupied_slots": 1, "nesting_depth": 0, "child_container_ids": [],
             "impression_stale": False, "subject_last_seen_place": "study_desk",
             "private_impression_note": "他送的杯子", "operation_key": "cont-op-1"},
            {"container_id": "tin-cookies", "label": "饼干铁盒", "place_id": "bookshelf", "open_state": "closed",
             "has_lid": True, "capacity": 4, "occupied_slots": 1, "nesting_depth": 0,
             "child_container_ids": ["box-small"], "impression_stale": False, "subject_last_seen_place": "bookshelf",
             "subject_only_notes": ["藏着旧信"]},
            {"container_id": "box-small", "label": "小首饰盒", "place_id": "bookshelf", "open_state": "locked",
             "has_lid": True, "capacity": 1, "occupied_slots": 0, "parent_container_id": "tin-cookies",
             "nesting_depth": 1, "child_container_ids": [], "impression_stale": False,
             "subject_last_seen_place": "bookshelf", "subject_only_note": "钥匙在枕头下"},
            {"container_id": "planter-window", "label": "窗台小花箱", "place_id": "window_sill", "open_state": "open_top",
             "has_lid": False, "capacity": 2, "occupied_slots": 0, "nesting_depth": 0, "child_container_ids": [],
             "impression_stale": False, "subject_last_seen_place": "window_sill",
             "plant_affinity": 0.8, "soil_moisture_pct": 41, "Private_Watering_Log": ["周一浇过"]},
        ],
        "items": [
            {"item_id": "item-pencil", "label": "铅笔", "title": "铅笔", "container_id": "mug-blue",
             "private_note": "咬过的那支"},
            {"item_id": "item-letter", "label": "旧信", "inside_container_id": "tin-cookies",
             "diary_ref": "diary-2019-03"},
        ],
        "private_note": "东西都在原位吗",
    },
    "stance_revisions": {
        "current_stances": [
            {"stance_id": "stance-cover", "facet": "appearance", "text": "封面的蓝色很安静，我喜欢",
             "has_prior_revision": True, "shared_with_partner": True, "scope_ref": "work-zine-3",
             "private_note": "其实第一版更好", "operation_key": "stance-op-1"},
            {"stance_id": "stance-pacing", "facet": "pacing", "text": "第二章有点赶", "shared_with_partner": False,
             "scope_ref": "work-zine-3"},
            {"stance_id": "stance-old-draft", "facet": "content", "text": "旧稿的结尾更有力量",
             "status": "SOURCE_WITHDRAWN", "scope_ref": "work-draft-1"},
        ],
        "stale_stances": [],
        "lineage_history": [{"stance_id": "stance-cover", "revision": 1, "text": "封面还可以",
                             "private_impression_note": "当时没细看"}],
        "private_stances": [{"stance_id": "stance-secret", "text": "不打算说出口的评价"}],
        "private_note": "评价要诚实",
    },
    "private_note": "桌面的私人备注",
    "raw_internal": {"ticks": 12},
}

LIDDED_STATES = ("open", "closed", "locked")


def refused(code):
    return {"ok": False, "reason_code": code}


class Desk:
    def __init__(self):
        self.lock = threading.Lock()
        self.doc = copy.deepcopy(DESK)

    def document(self):
        with self.lock:
            return copy.deepcopy(self.doc)

    def act(self, action, body):
        """The reply to a partner action, or None for an action this module does not know."""
        handler = getattr(self, "_" + action, None) if action in ACTIONS else None
        if handler is None:
            return None
        with self.lock:
            reply = handler(body) or {"ok": True, "status": action.upper()}
            if reply.get("ok"):
                reply["data"] = copy.deepcopy(self.doc)
            return reply

    # ---- lookups ----

    def _table(self):
        return self.doc["shared_desk_table"]

    def _dish(self, dish_id):
        return next((d for d in self._table()["table_dishes"] if d["dish_id"] == dish_id), None)

    def _containers(self):
        return self.doc["object_containment"]["containers"]

    def _container(self, container_id):
        return next((c for c in self._containers() if c["container_id"] == container_id), None)

    # ---- dishes ----

    def _take_portion(self, body):
        dish = self._dish(body.get("dish_id"))
        if dish is None:
            return refused("DISH_NOT_FOUND")
        wanted = body.get("portions", 1)
        if dish["portions_remaining"] <= 0:
            return refused("DISH_EMPTY_NO_PORTIONS_LEFT")
        if wanted > dish["portions_remaining"]:
            return refused("INSUFFICIENT_PORTIONS_REMAINING")
        dish["portions_remaining"] -= wanted
        return None

    def _clear_table_dish(self, body):
        dish = self._dish(body.get("dish_id"))
        if dish is None:
            return refused("DISH_NOT_FOUND")
        if dish["portions_remaining"] > 0 and body.get("discard_remaining") is not True:
            return refused("DISH_NOT_EMPTY_REQUIRE_DISCARD_FLAG")
        self._table()["table_dishes"].remove(dish)
        return None

    def _partner_bring_snack(self, body):
        portions = body.get("portions", 2)
        self._table()["table_dishes"].append({
            "dish_id": "dish-%d" % int(time.time() * 1000000), "title": body.get("title", ""),
            "kind": body.get("kind", "snack_plate"), "portions_remaining": portions, "initial_portions": portions,
            "temperature_band": body.get("initial_temperature", "warm"), "brought_by": "partner"})
        return None

    # ---- copresence ----

    def _propose_copresence(self, body):
        self._table()["copresence"]["pending_proposal"] = {"target_mode": body.get("target_mode"), "by": "partner",
                                                           "declared_minutes": body.get("declared_minutes")}
        return None

    def _switch_copresence_mode(self, body):
        copresence = self._table()["copresence"]
        copresence.update({"mode": body.get("mode"), "pending_proposal": None,
                           "status_line": "一起在书桌边：" + str(body.get("mode"))})
        return None

    def _respond_copresence(self, body):
        copresence = self._table()["copresence"]
        proposal = copresence.get("pending_proposal")
        if not proposal:
            return refused("NO_PENDING_PROPOSAL")
        if body.get("decision") == "ACCEPT":
            copresence["mode"] = proposal.get("target_mode") or "quiet_parallel"
        copresence["pending_proposal"] = None
        return None

    def _exit_copresence(self, body):
        self._table()["copresence"].update({"mode": "off", "pending_proposal": None,
                                            "status_line": "各自在书桌两边做事"})
        return None

    # ---- containers ----

    def _partner_move_container(self, body):
        container = self._container(body.get("container_id"))
        if container is None:
            return refused("CONTAINER_NOT_FOUND")
        container["place_id"] = body.get("to_place_id")
        if body.get("subject_witnessed") is not True:
            container["impression_stale"] = True
        else:
            container["subject_last_seen_place"] = container["place_id"]
        return None

    def _nest_container(self, body):
        container = self._container(body.get("container_id"))
        parent_id = body.get("parent_container_id")
        parent = self._container(parent_id) if parent_id else None
        if container is None or (parent_id and parent is None):
            return refused("CONTAINER_NOT_FOUND")
        if parent:
            container.update({"parent_container_id": parent_id, "nesting_depth": parent.get("nesting_depth", 0) + 1,
                              "place_id": parent["place_id"]})
            parent["child_container_ids"] = sorted(set(parent.get("child_container_ids", []) + [container["container_id"]]))
        else:
            container.pop("parent_container_id", None)
            container.update({"nesting_depth": 0, "place_id": body.get("to_place_id")})
        return None

    def _set_container_open_state(self, body):
        container = self._container(body.get("container_id"))
        if container is None:
            return refused("CONTAINER_NOT_FOUND")
        state = body.get("open_state")
        if not container.get("has_lid") and state in LIDDED_STATES:
            return refused("CONTAINER_HAS_NO_LID")
        container["open_state"] = state
        return None

    def _partner_place_in_container(self, body):
        container = self._container(body.get("container_id"))
        if container is None:
            return refused("CONTAINER_NOT_FOUND")
        if container.get("open_state") in ("closed", "locked"):
            return refused("CONTAINER_CLOSED")
        if container.get("occupied_slots", 0) >= container.get("capacity", 0):
            return refused("CONTAINER_FULL")
        container["occupied_slots"] = container.get("occupied_slots", 0) + 1
        self.doc["object_containment"]["items"].append({
            "item_id": "item-%d" % int(time.time() * 1000000), "label": body.get("label"), "title": body.get("title"),
            "container_id": container["container_id"], "placed_by": "partner"})
        return None

    def _observe_current_room(self, body):
        for container in self._containers():
            container["impression_stale"] = False
            container["subject_last_seen_place"] = container["place_id"]
        return None

    # ---- stance sources ----

    def _stances_of(self, scope_ref):
        return [s for s in self.doc["stance_revisions"]["current_stances"] if s.get("scope_ref") == scope_ref]

    def _mark_source_updated(self, body):
        stances = self._stances_of(body.get("scope_ref"))
        if not stances:
            return refused("STANCE_SOURCE_NOT_FOUND")
        revisions = self.doc["stance_revisions"]
        for stance in stances:
            revisions["current_stances"].remove(stance)
            revisions["stale_stances"].append(dict(stance, stale_since_revision=body.get("new_source_revision")))
        return None

    def _revoke_stance_source(self, body):
        stances = self._stances_of(body.get("scope_ref"))
        if not stances:
            return refused("STANCE_SOURCE_NOT_FOUND")
        for stance in stances:
            stance["status"] = "SOURCE_WITHDRAWN"
        return None


ACTIONS = ("take_portion", "clear_table_dish", "partner_bring_snack", "propose_copresence", "switch_copresence_mode",
           "respond_copresence", "exit_copresence", "partner_move_container", "nest_container",
           "set_container_open_state", "partner_place_in_container", "observe_current_room", "mark_source_updated",
           "revoke_stance_source")


SENSORY = {
    "schema": "body.sensory_field.v1",
    "channels": {
        "auditory": {
            "attenuation": "partial_window", "clarity": "softened", "quietness": "gentle_background",
            "headphones_ambient_filter": False,
            "local_sounds": [{"source": "kettle", "summary": "水壶在炉子上轻轻咕嘟"}],
            "adjacent_unseen_sounds": [{"place_id": "stairwell", "place_label": "楼梯间", "summary": "有人拖着行李上楼",
                                        "private_guess": "大概是三楼的邻居回来了"}],
        },
        "visual": {"lighting_band": "warm_reading_light", "reading_suitability": "comfortable",
                   "cues": [{"label": "台灯暖光落在书页上", "summary": "纸面不反光"}]},
        "olfactory": {"status": "active", "scent_note_enabled": True,
                      "cues": [{"label": "刚泡好的乌龙茶香", "summary": "从书桌那边飘过来"}]},
        "sensory_load": {"load_band": "calm",
                         "suggested_adjustments": [{"code": "narrow_window_gap", "label": "把窗缝再关小一点"}]},
    },
    "sound_cards": [
        {"card_id": "card-harbour-bell", "title": "傍晚港口的钟声", "place_label": "海堤", "heard_sources": ["钟声", "海浪"],
         "impression_note": "像在提醒该回家吃饭了", "shared": True, "operation_key": "sound-op-1"},
        {"card_id": "card-night-rain", "title": "半夜的雨", "place_label": "卧室", "heard_sources": ["雨打窗"],
         "impression_note": "一个人听的时候有点想你", "shared": False, "operation_key": "sound-op-2"},
    ],
    "sound_cards_summary": {"shared_count": 1, "private_count": 1, "total_count": 2},
    "note_limit": 3,
    "private_count": 1, "total_count": 2, "hidden_count": 0, "unshared_count": 1,
    "private_note": "那张雨声卡还不想给他看",
}
NOTE_LIMIT = 3


class SensoryField:
    def __init__(self):
        self.lock = threading.Lock()
        self.notes = []
        self.next_id = 1

    def document(self):
        with self.lock:
            return dict(copy.deepcopy(SENSORY), partner_sensory_notes=copy.deepcopy(self.notes))

    def act(self, action, body):
        """The reply to a partner action, or None for an action this module does not know."""
        with self.lock:
            if action == "leave_sensory_note":
                if len(self.notes) >= NOTE_LIMIT:
                    return refused("PARTNER_SENSORY_NOTE_LIMIT")
                self.notes.append({"note_id": "note-%d" % self.next_id, "text": body.get("text", ""),
                                   "created_at": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()), "by": "partner"})
                self.next_id += 1
            elif action == "remove_sensory_note":
                kept = [n for n in self.notes if n["note_id"] != body.get("note_id")]
                if len(kept) == len(self.notes):
                    return refused("NOTE_NOT_FOUND")
                self.notes = kept
            elif action == "clear_sensory_notes":
                self.notes = []
            else:
                return None
        return {"ok": True, "status": action.upper(), "data": self.document()}


def module_routes(path, module):
    """GET path answers the module's document; POST path its action (400 UNKNOWN_ACTION for one it
    does not know)."""
    def read(request):
        return json_reply({"ok": True, "data": module.document()})

    def act(request):
        reply = module.act(request.json.get("action"), request.json)
        if reply is None:
            return json_reply({"ok": False, "reason": "unknown action", "reason_code": "UNKNOWN_ACTION"}, 400)
        return json_reply(reply)

    return {("GET", path): read, ("POST", path): act}


def routes():
    table = module_routes("/api/phone/stance/containment", Desk())
    table.update(module_routes("/api/phone/body/sensory", SensoryField()))
    return table
