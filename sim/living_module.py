"""The stand-in of the backend's living module (components.phone.living in a laid-out root).

  set_paused(day_root, paused)  pauses or resumes the autonomous life in the day root's living
                                state (the file the stand-in phone API reads), returns the state
  run_bounded_window(day_root, duration_seconds, max_new_requests)
                                one bounded living window: quick by default, returns its report;
                                the window's "hold" keeps it running until the scenario drops it

Both follow the "living" member of the day root's scenario (sim/day_scenario.py) and record
every call, with what the window's environment held, in <day_root>/sim/calls.jsonl.
"""

import os
import time

import day_scenario
import phone_living

HOLD_LIMIT_S = 120


def set_paused(day_root, paused):
    settings = day_scenario.section(day_root, "living", "set_paused")
    day_scenario.record_call(day_root, {"call": "set_paused", "day_root": day_root, "paused": paused})
    if "raise" in settings:
        raise RuntimeError(settings["raise"])
    if "result" in settings:
        return settings["result"]
    state = phone_living.set_paused(os.path.abspath(day_root), paused, "module")
    return {"ok": True, "paused": state["paused"], "status": state["status"], "via": "module"}


def run_bounded_window(day_root, duration_seconds=90, max_new_requests=1):
    settings = day_scenario.section(day_root, "living", "window")
    day_scenario.record_call(day_root, {
        "call": "run_bounded_window", "day_root": day_root, "duration_seconds": duration_seconds,
        "max_new_requests": max_new_requests,
        "gate": os.environ.get("WORLD_BODY_INTENT_MUTATION_GATE"),
        "model": os.environ.get("VELKIN_SIM_MODEL"),
        "profile_env_loaded": bool(os.environ.get("API_SERVER_KEY")),
    })
    for line in settings.get("print") or []:
        print(line, flush=True)
    time.sleep((settings.get("sleep_ms") or 0) / 1000)
    # A held window runs until the scenario lets it go (at most HOLD_LIMIT_S), so that a test can
    # look at a running window without racing its end.
    until = time.monotonic() + HOLD_LIMIT_S
    while day_scenario.section(day_root, "living", "window").get("hold") and time.monotonic() < until:
        time.sleep(0.05)
    if "raise" in settings:
        raise RuntimeError(settings["raise"])
    if "report" in settings:
        return settings["report"]
    return {"ok": True, "status": "completed", "duration_seconds": duration_seconds,
            "max_new_requests": max_new_requests, "new_requests": 0, "ticks": 1}
