"""The stand-in day service's documents that the desktop reads before a chat turn: the
adult-intimacy document (GET and the POST actions of /api/phone/intimacy/adult), the emotional
tension (GET and the POST actions of /api/phone/emotion/tension, kept by sim/inner_tension.py),
the town ecology (GET /api/phone/v03/ecology) and the embodied social state
(GET /api/phone/v03/embodied-social).

All of them are neutral by default: the adult gate closed, no permit and no scene; no low mood,
no open quarrel, no favour asked; no illness and enough pocket money; nobody in the room. The
scenario setting "tension_astir": true stirs the tension (see sim/inner_tension.py). Tests script
other documents with scenario rules.

The scenario setting "adult_scene": true (scenario.json, re-read per request) puts the adult
document into an active scene with the gate open; its permit is nested as
scene_permit.active_permit. The scene lives in this process: "stop_scene" moves it to
aftercare, "pause_scene" to paused; switching the setting off ends it, switching it on again
starts a fresh one. Every POST action counts as activity. "validate_rendered_turn" passes every
reply; "advance_beat" (the companion's own action) is refused when it carries a capability header
other than the day root's (run/phone-capability.json); without one it is taken, as a plain write.
The tension path takes the partner's actions of sim/inner_tension.py (the chat side's
"partner_arrive" and the two repair actions among them).
"""

import threading
import time

from inner_tension import Tension
from stand_in import json_reply

PERMIT_ID = "permit-stand-in"
ADULT_ACTIONS = ("stop_scene", "pause_scene", "handle_disconnect", "validate_rendered_turn",
                 "advance_beat", "respond_scene", "confirm_resume")
SCENE_MOVES = {"stop_scene": "aftercare", "pause_scene": "paused"}


def rfc3339(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


class AdultScene:
    """The scene the scenario switched on, or None."""

    def __init__(self):
        self.lock = threading.Lock()
        self.state = None
        self.last_activity = 0.0

    def current(self, switched_on):
        with self.lock:
            if not switched_on:
                self.state = None
            elif self.state is None:
                self.state, self.last_activity = "active", time.time()
            return self.state, self.last_activity

    def act(self, action, switched_on):
        self.current(switched_on)
        with self.lock:
            if self.state is None:
                return None
            self.state = SCENE_MOVES.get(action, self.state)
            self.last_activity = time.time()
            return self.state


def neutral_adult_data():
    return {
        "schema": "adult_intimacy.v2",
        "adult_gate": {"gate_open": False, "feature_enabled": False, "deploy_tier_cap": "FADE_OUT"},
        "scene": {"active": False, "status": "none"},
        "scene_permit": {},
        "stop_words": [],
        "body_and_desire": {"preset": "neutral", "awake": True, "acute_illness": False,
                            "impairment": "none", "discomfort": "none", "available_for_intimacy": True},
        "private_space": {"place": "living_room", "door_closed": False, "curtains_closed": False,
                          "third_party_present": False, "privacy_ok": False},
        "presentation_tier": "FADE_OUT",
    }


def scene_adult_data(state, last_activity):
    data = neutral_adult_data()
    data["adult_gate"] = {"gate_open": True, "feature_enabled": True, "deploy_tier_cap": "SUGGESTIVE"}
    data["scene"] = {"active": state == "active", "status": state}
    permit = {"permit_id": PERMIT_ID, "state": state, "idle_timeout_sec": 600,
              "last_activity_at": rfc3339(last_activity), "tier_cap": "SUGGESTIVE"}
    data["scene_permit"] = {"permit_id": PERMIT_ID, "status": state.upper(), "initiated_by": "subject",
                            "stop_words": [], "active_permit": permit}
    data["private_space"] = {"place": "bedroom", "door_closed": True, "curtains_closed": True,
                             "third_party_present": False, "privacy_ok": True}
    return data


def make_turn_state_routes(service, refusal, capability):
    """capability() gives the day root's phone capability token, or None."""
    scene = AdultScene()

    def switched_on():
        return service.settings().get("adult_scene") is True

    def adult_get(request):
        state, last_activity = scene.current(switched_on())
        data = neutral_adult_data() if state is None else scene_adult_data(state, last_activity)
        return json_reply({"ok": True, "data": data})

    def adult_post(request):
        action = request.json.get("action")
        if action not in ADULT_ACTIONS:
            return refusal(400, "UNKNOWN_ACTION", "unknown action")
        if action == "advance_beat" and not capability_accepted(request):
            return refusal(403, "PHONE_CAPABILITY_INVALID", "phone capability invalid")
        state = scene.act(action, switched_on())
        if action == "validate_rendered_turn":
            return json_reply({"ok": True, "data": {"validation": {"decision": "PASS"}}})
        return json_reply({"ok": True, "action": action, "scene_state": state or "none"})

    def capability_accepted(request):
        # The companion's own actions: a capability header, when sent, must be the day root's.
        sent, known = request.headers.get("x-phone-capability"), capability()
        return sent is None or known is None or sent == known

    tension_state = Tension()

    def astir():
        return service.settings().get("tension_astir") is True

    def tension_action(request):
        reply = tension_state.act(request.json.get("action"), request.json, astir())
        if reply is None:
            return refusal(400, "UNKNOWN_ACTION", "unknown action")
        return json_reply(reply)

    def tension(request):
        return json_reply({"ok": True, "data": tension_state.document(astir())})

    def ecology(request):
        return json_reply({"ok": True, "data": {
            "illness": {"phase": "healthy", "severity": "", "symptom_tags": [], "blocks_adult_intimacy": False},
            "economy": {"available_balance_cents": 12800, "wallet_balance_cents": 12800,
                        "savings_goals": [], "budget_deliberations": []},
        }})

    def embodied_social(request):
        return json_reply({"ok": True, "data": {"embodied_contact": {
            "partner_presence": "absent", "posture": "", "active_contact": "none",
            "hand_slots": {"left_hand": {"state": "free"}, "right_hand": {"state": "free"}},
        }}})

    return {
        ("GET", "/api/phone/intimacy/adult"): adult_get,
        ("POST", "/api/phone/intimacy/adult"): adult_post,
        ("GET", "/api/phone/emotion/tension"): tension,
        ("POST", "/api/phone/emotion/tension"): tension_action,
        ("GET", "/api/phone/v03/ecology"): ecology,
        ("GET", "/api/phone/v03/embodied-social"): embodied_social,
    }
