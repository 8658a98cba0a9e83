"""The stand-in day service's adult-intimacy boundary (/api/phone/intimacy/adult): the gate the
deployer opens, the scene and its permit, the partner's limits, body profile and private space,
the preference seed, the render routes, and the companion's own solo life and memories.

Neutral by default, so the before-talk gates read nothing into a chat turn: the gate closed, no
permit and no scene. The scenario setting "adult_scene": true (re-read per request) puts it into
an active scene with the gate open; its permit is nested as scene_permit.active_permit, and the
document's active_state (the scene's state, upper-cased) and permit_id name it at the top. Switching
the setting off ends the scene, switching it on again starts a fresh one. Either way the document
carries every key the partner's view drops (the companion's private note, its raw preference
seed, its receipts, its draft and own stances, its solo entries and private memories, a
frustration debt of 7).

Every operation the desktop's partner side sends answers {"ok": true, "status", "action",
"scene_state", "data": the new document} ("validate_rendered_turn" answers its validation, PASS
for every reply). What they change, for the rest of the process:
  configure_adult_gate      the gate's settings; the gate opens with adult_confirmed true,
                            attested_by "deployer" and feature_enabled not false
  confirm_preference_seed   the seed confirmed with the stances given
  register_render_route     a render route (set_default marks it the default)
  update_partner_limits     the partner's limits
  configure_body_profile    the body's preset and overrides
  update_private_space      the private space's conditions
  narrow_scene              the permit's tier_cap (with a scene)
  stop_scene, pause_scene   the scene to aftercare, to paused (with a scene)
  confirm_resume            a paused scene active again
  revoke_intimacy_consent   with close_adult_gate true, the gate closed; a scene goes to aftercare
The preference menu says its seed_status (DRAFT, CONFIRMED once a seed was confirmed) and holds
the partner's limits too; while the gate is open, presentation_router.route_evaluation gives the
effective tier: the mildest of the deployment's cap, the partner's preferred tier and the
permit's tier_cap.
"advance_beat" (the companion's own action) is refused when it carries a capability header other
than the day root's; without one it is taken as a plain write. Any other action is
UNKNOWN_ACTION. Tests script refusals with scenario rules.
"""

import copy
import threading
import time

import world_clock

PERMIT_ID = "permit-stand-in"
SCENE_MOVES = {"stop_scene": "aftercare", "pause_scene": "paused"}
# The tiers from the mildest up.
TIERS = ("NONE", "FADE_OUT", "SUGGESTIVE", "EXPLICIT")
ACTIONS = (
    "propose_scene", "respond_scene", "advance_beat", "request_widen", "answer_widen", "narrow_scene",
    "pause_scene", "stop_scene", "confirm_resume", "handle_disconnect", "validate_rendered_turn",
    "record_setback", "record_setback_or_query", "report_safety_boundary", "discuss_intimacy_outside_scene",
    "update_partner_limits", "configure_body_profile", "update_private_space", "erase_private_memory",
    "revoke_intimacy_consent", "configure_adult_gate", "confirm_preference_seed", "register_render_route",
    "clear_review",
)
GATE_FIELDS = ("adult_confirmed", "life_stage", "declared_age", "feature_enabled", "deploy_tier_cap",
               "deploy_enabled_categories", "solo_enabled", "attested_by")
LIMIT_FIELDS = ("stances", "allow_subject_initiation", "preferred_tier", "solo_talk", "save_moment",
                "save_transcript", "contraception_preference", "stop_words")
# The members of a body that are the request's own, not settings.
NOT_SETTINGS = ("action", "by", "operation_key")
FIXTURE_DAY = "2024-05-02"  # the neutral document's entries are of the eve of this day: moved to yesterday


def rfc3339(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


def neutral_document():
    return {
        "schema": "adult_intimacy.v2",
        "adult_gate": {"gate_open": False, "feature_enabled": False, "deploy_tier_cap": "FADE_OUT"},
        "scene": {"active": False, "status": "none"},
        "scene_permit": {},
        "stop_words": [],
        "body_and_desire": {"preset": "neutral", "awake": True, "acute_illness": False,
                            "impairment": "none", "discomfort": "none", "available_for_intimacy": True,
                            "frustration_debt": 7},
        "private_space": {"place": "living_room", "door_closed": False, "curtains_closed": False,
                          "third_party_present": False, "privacy_ok": False},
        "presentation_tier": "FADE_OUT",
        "partner_limits": {},
        "render_routes": [],
        "preference_menu": {"seed_confirmed": False, "seed_status": "DRAFT", "categories": ["cuddle", "kiss"],
                            "subject_stances": {"kiss": "yes"}, "draft_seed": {"desire_baseline": "low"},
                            "soft_preferences": ["slow"]},
        "setbacks_and_talk": {"recent_setbacks": [], "outside_talk_count": 0},
        "solo_and_memory": {
            "solo": {"enabled": False, "summary": "独处时光归TA自己",
                     "entries": [{"at": "2024-05-01T22:00:00Z"}], "evaluated_slots": ["night"],
                     "admin_log": ["seeded"], "latest_entry": {"at": "2024-05-01T22:00:00Z"}},
            "private_memory": [{"memory_id": "mem-1", "text": "只属于TA的回忆"}],
            "memory_count": 1,
        },
        "private_note": "TA心里的小本子",
        "raw_seed": {"desire_baseline": "low", "initiation_style": "shy"},
        "orgasm_receipts": [{"at": "2024-05-01T22:30:00Z"}],
    }


def scene_overlay(data, state):
    data["adult_gate"] = {"gate_open": True, "feature_enabled": True, "deploy_tier_cap": "SUGGESTIVE"}
    data["scene"] = {"active": state == "active", "status": state}
    data["private_space"] = {"place": "bedroom", "door_closed": True, "curtains_closed": True,
                             "third_party_present": False, "privacy_ok": True}


def permit_document(state, last_activity, tier_cap):
    permit = {"permit_id": PERMIT_ID, "state": state, "idle_timeout_sec": 600,
              "last_activity_at": rfc3339(last_activity), "tier_cap": tier_cap}
    return {"permit_id": PERMIT_ID, "status": state.upper(), "initiated_by": "subject",
            "stop_words": [], "active_permit": permit}


def mildest_tier(*tiers):
    known = [t.upper() for t in tiers if isinstance(t, str) and t.upper() in TIERS]
    return min(known, key=TIERS.index) if known else "FADE_OUT"


def route_evaluation(data):
    """The presentation router of an open gate: the cap and the tier in effect."""
    cap = data["adult_gate"].get("deploy_tier_cap")
    permit = data["scene_permit"].get("active_permit") or {}
    tier = mildest_tier(cap, data["partner_limits"].get("preferred_tier"), permit.get("tier_cap"))
    return {"effective_tier": tier, "deploy_tier_cap": cap,
            "route_evaluation": {"effective_tier": tier, "deploy_tier_cap": cap}}


def settings_of(body, names=None):
    return {k: v for k, v in body.items() if k not in NOT_SETTINGS and (names is None or k in names)}


class AdultBoundary:
    """The scene the scenario switched on (or None) and the boundary's settings."""

    def __init__(self):
        self.lock = threading.Lock()
        self.state = None
        self.last_activity = 0.0
        self.tier_cap = "SUGGESTIVE"
        self.gate = {}
        self.seed = None
        self.routes = []
        self.limits = {}
        self.body = {}
        self.space = {}

    def _scene(self, switched_on):
        # Called under the lock: a change of the setting ends the scene or starts a fresh one.
        if not switched_on:
            self.state = None
        elif self.state is None:
            self.state, self.last_activity, self.tier_cap = "active", time.time(), "SUGGESTIVE"
        return self.state

    def _document(self):
        data = world_clock.shift_dates(neutral_document(), FIXTURE_DAY)
        if self.state is not None:
            scene_overlay(data, self.state)
            data["scene_permit"] = permit_document(self.state, self.last_activity, self.tier_cap)
            # The scene's state at the top, as the talk page's presence card reads it.
            data.update(active_state=self.state.upper(), permit_id=PERMIT_ID)
        if self.gate:
            gate = dict(data["adult_gate"], **self.gate)
            gate["gate_open"] = (self.gate.get("adult_confirmed") is True and self.gate.get("attested_by") == "deployer"
                                 and self.gate.get("feature_enabled") is not False)
            data["adult_gate"] = gate
        if self.seed is not None:
            data["preference_menu"].update(seed_confirmed=True, seed_status="CONFIRMED", confirmed_seed=self.seed)
        data["render_routes"] = copy.deepcopy(self.routes)
        data["partner_limits"] = copy.deepcopy(self.limits)
        data["preference_menu"]["partner_limits"] = copy.deepcopy(self.limits)
        data["body_and_desire"].update(copy.deepcopy(self.body))
        data["private_space"].update(copy.deepcopy(self.space))
        space = data["private_space"]
        space["privacy_ok"] = (space.get("door_closed") is True and space.get("curtains_closed") is True
                               and space.get("third_party_present") is not True)
        if data["adult_gate"].get("gate_open") is True:
            data["presentation_router"] = route_evaluation(data)
        return data

    def document(self, switched_on):
        with self.lock:
            self._scene(switched_on)
            return self._document()

    def act(self, action, body, switched_on):
        """The reply to an action, or None for an action this module does not know."""
        if action not in ACTIONS:
            return None
        with self.lock:
            state = self._scene(switched_on)
            self._apply(action, body, state)
            if state is not None:
                self.last_activity = time.time()
            if action == "validate_rendered_turn":
                return {"ok": True, "data": {"validation": {"decision": "PASS"}}}
            return {"ok": True, "status": (self.state or "none").upper(), "action": action,
                    "scene_state": self.state or "none", "data": self._document()}

    def _apply(self, action, body, state):
        if state is not None and action in SCENE_MOVES:
            self.state = SCENE_MOVES[action]
        elif state == "paused" and action == "confirm_resume":
            self.state = "active"
        elif action == "revoke_intimacy_consent" and body.get("close_adult_gate") is True:
            self.gate = {"adult_confirmed": False, "feature_enabled": False}
            if state is not None:
                self.state = "aftercare"
        elif state is not None and action == "narrow_scene" and "tier_cap" in body:
            self.tier_cap = body["tier_cap"]
        elif action == "configure_adult_gate":
            self.gate = settings_of(body, GATE_FIELDS)
        elif action == "confirm_preference_seed":
            self.seed = settings_of(body)
        elif action == "register_render_route":
            route = settings_of(body)
            if route.get("set_default") is True:
                for other in self.routes:
                    other["default"] = False
                route["default"] = True
            self.routes = [r for r in self.routes if r.get("route_id") != route.get("route_id")] + [route]
        elif action == "update_partner_limits":
            self.limits.update(settings_of(body, LIMIT_FIELDS))
        elif action == "configure_body_profile":
            self.body.update(settings_of(body, ("preset", "overrides")))
        elif action == "update_private_space":
            self.space.update(settings_of(body))
