"""The stand-in day service's documents that the desktop reads before a chat turn: the
adult-intimacy document (GET and the POST actions of /api/phone/intimacy/adult) and the emotional
tension (GET and the POST actions of /api/phone/emotion/tension, kept by sim/inner_tension.py).
The town ecology and the embodied social state, read before a turn too, are sim/phone_neighbourhood_town.py's.

All of them are neutral by default: the adult gate closed, no permit and no scene; no low mood,
no open quarrel, no favour asked (and in sim/phone_neighbourhood_town.py: no illness and enough pocket money;
nobody in the room). The scenario setting "tension_astir": true stirs the tension (see
sim/inner_tension.py); "outreach_hold": "need_space" or "severe_low_mood" adds the companion's
wish for space, or a severe low mood, which hold proactive outreach back. Tests script other
documents with scenario rules.

The adult boundary (gate, scene, the partner's settings) is kept by sim/inner_adult.py: its
scenario setting "adult_scene": true opens the gate with an active scene. "advance_beat" (the
companion's own action) is refused when it carries a capability header other than the day root's
(run/phone-capability.json); without one it is taken, as a plain write.
The tension path takes the partner's actions of sim/inner_tension.py (the chat side's
"partner_arrive" and the two repair actions among them).
"""

from inner_adult import AdultBoundary, rfc3339  # noqa: F401 (the day service's time stamps)
from inner_tension import Tension
from stand_in import json_reply


def make_turn_state_routes(service, refusal, capability):
    """capability() gives the day root's phone capability token, or None."""
    boundary = AdultBoundary()

    def switched_on():
        return service.settings().get("adult_scene") is True

    def adult_get(request):
        return json_reply({"ok": True, "data": boundary.document(switched_on())})

    def adult_post(request):
        body = request.json
        action = body.get("action")
        if action == "advance_beat" and not capability_accepted(request):
            return refusal(403, "PHONE_CAPABILITY_INVALID", "phone capability invalid")
        reply = boundary.act(action, body, switched_on())
        if reply is None:
            return refusal(400, "UNKNOWN_ACTION", "unknown action")
        return json_reply(reply)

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
        doc = tension_state.document(astir())
        hold = service.settings().get("outreach_hold")
        if hold == "need_space":
            doc["need_space"] = {"active": True, "summary_cn": "想一个人待一会儿"}
        elif hold == "severe_low_mood":
            doc["low_mood"] = dict(doc.get("low_mood") or {}, level="severe")
        return json_reply({"ok": True, "data": doc})

    return {
        ("GET", "/api/phone/intimacy/adult"): adult_get,
        ("POST", "/api/phone/intimacy/adult"): adult_post,
        ("GET", "/api/phone/emotion/tension"): tension,
        ("POST", "/api/phone/emotion/tension"): tension_action,
    }
