"""The stand-in day service's phone paths of the companion's autonomous life and body.

  GET  /api/phone/living          the living state: {"ok", "data": {"paused", "status", ...}} with
                                  the companion's world (place, pose, the room's light) and the
                                  town's clock, all from the one world (sim/world_state.py); on a
                                  walk the place is where it is going and the pose walking
  POST /api/phone/living/pause    {"paused": bool, "operation_key"} pauses or resumes it
  POST /api/phone/living/stop     {"operation_key"} stops the running life loop
  GET  /api/phone/body/health     the body-health reading

Pausing is kept in <home>/living-state.json, the file the stand-in living module
(components.phone.living, sim/living_module.py) writes too, so a pause through the phone API
and one through the module's fallback act on the same state. <home> is the day root the service
serves, else its state folder. Refusals such as the supervisor's "SUPERVISOR_UNAVAILABLE" are
scripted with scenario rules.
"""

import os
import threading
import time

import world_clock
from stand_in import json_reply, read_json_object, write_json

STATE_FILE = "living-state.json"
# The service's threads read, change and save one state file (the living module, a process of
# its own, writes it whole too).
_state_lock = threading.Lock()


def read_state(home):
    return read_json_object(os.path.join(home, STATE_FILE))


def write_state(home, doc):
    write_json(os.path.join(home, STATE_FILE), doc)


def update_state(home, **changes):
    with _state_lock:
        state = read_state(home)
        state.update(changes, updated_at_ms=int(time.time() * 1000))
        write_state(home, state)
        return state


def set_paused(home, paused, via):
    return update_state(home, paused=bool(paused), status="paused" if paused else "running", via=via)


def world(position, weather):
    """The living document's world: where the companion is and how, and the light about it."""
    outdoors = not position["at_home"]
    return {
        "location": {"place_id": position["place_id"], "name": position["label_cn"]},
        "body": {"pose": position["pose"], "private_fatigue_note": "kept to herself"},
        "local_environment": {"lighting": "bright" if outdoors and not weather["rain"] else "dim",
                              "weather": weather["code"]},
    }


def routes(service, home):
    def living(request):
        state = read_state(home)
        return json_reply({"ok": True, "data": {
            "paused": bool(state.get("paused")),
            "status": state.get("status") or "running",
            "loop": "autonomous",
            "new_requests_today": 0,
            "world": world(service.world.position(), service.world.weather()),
            "clock": {"hhmm": world_clock.now().strftime("%H:%M")},
        }})

    def pause(request):
        paused = request.json.get("paused")
        if not isinstance(paused, bool):
            return json_reply({"ok": False, "reason": "paused must be a boolean", "reason_code": "BAD_REQUEST"}, 400)
        state = set_paused(home, paused, "phone")
        return json_reply({"ok": True, "paused": state["paused"], "status": state["status"]})

    def stop(request):
        update_state(home, status="stopped")
        return json_reply({"ok": True, "status": "stopped"})

    def body_health(request):
        return json_reply({"ok": True, "available": True,
                           "body": {"energy": 0.72, "hunger": 0.31, "sleepiness": 0.2},
                           "private_note": "kept as the service sent it"})

    return {
        ("GET", "/api/phone/living"): living,
        ("POST", "/api/phone/living/pause"): pause,
        ("POST", "/api/phone/living/stop"): stop,
        ("GET", "/api/phone/body/health"): body_health,
    }
