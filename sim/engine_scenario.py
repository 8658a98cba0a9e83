"""How a test scripts the stand-in engine's memory modules (the memory bridge, the control ledger
and the episode worker that the desktop's memory-control snippet loads from a laid-out root).

Their scenario is <profile>/tavik/state/memory-engine.json, read on every call:

  {"bridge": {"status": "text", "print": "text", "raise": "text"},
   "ledger": {"raise": "text"},
   "worker": {"raise": "text"}}

  bridge.status  the receipt status of write_user_event (default "inserted", or "duplicate" for a
                 turn id already stored); bridge.print: a line the bridge prints when it is built
                 (output that is not the snippet's); raise: the module raises RuntimeError(text)
  ledger.raise, worker.raise  the ledger's command or the worker's pass raises RuntimeError(text)

Every call is appended to <profile>/tavik/state/memory-engine-calls.jsonl: {"call", ...its
arguments}, so a test reads what ran, with which values, in which order.
"""

import json
import os


def scenario_path(state_dir):
    return os.path.join(state_dir, "memory-engine.json")


def section(state_dir, name):
    try:
        with open(scenario_path(state_dir), encoding="utf-8") as f:
            doc = json.load(f)
    except (OSError, ValueError):
        return {}
    value = doc.get(name) if isinstance(doc, dict) else None
    return value if isinstance(value, dict) else {}


def record_call(state_dir, entry):
    with open(os.path.join(state_dir, "memory-engine-calls.jsonl"), "a", encoding="utf-8") as f:
        f.write(json.dumps(entry, ensure_ascii=False) + "\n")


def act_out(settings):
    """Raises what the scenario asks the call to raise."""
    if "raise" in settings:
        raise RuntimeError(settings["raise"])
