"""The stand-in of the engine's memory bridge (tavik_memory_bridge in a laid-out root's
components/native/adapters).

  bridge_from_env(env)    the bridge configured by the eight TAVIK_* settings of env (a missing or
                          empty one raises KeyError)
  bridge.load_binding()   {"conversation_id", "owner"}: the conversation of the local owner, from
                          the participants file's "conversation_id" (default "velkin-desktop")
  bridge.write_user_event(conversation_id=, text=, source_ref=, turn_id=, occurred_at=,
                          source_kind=, source_context=)
                          stores the user's words as an evidence event (speaker "user") and
                          answers the receipt {"status": "inserted" | "duplicate", "event_id"}

Scripted by sim/engine_scenario.py ("bridge").
"""

import json
import os
from contextlib import closing

import engine_scenario
import stores

SETTINGS = ("TAVIK_IDENTITY_ENV", "TAVIK_PARTICIPANTS_FILE", "TAVIK_M3_CONFIG",
            "TAVIK_NATIVE_MEMORY_RUNTIME_ROOT", "TAVIK_NATIVE_MEMORY_CONTEXT_CONFIG",
            "TAVIK_NATIVE_MEMORY_OWNER_USER_IDS", "TAVIK_ORIGINAL_M0_DB", "TAVIK_MEMORY_CONTROL_DB")
DEFAULT_CONVERSATION = "velkin-desktop"


class MemoryBridge:
    def __init__(self, settings):
        self.settings = settings
        self.state_dir = os.path.dirname(settings["TAVIK_MEMORY_CONTROL_DB"])
        self.scenario = engine_scenario.section(self.state_dir, "bridge")
        if "print" in self.scenario:
            print(self.scenario["print"], flush=True)
        engine_scenario.act_out(self.scenario)

    def load_binding(self):
        conversation = DEFAULT_CONVERSATION
        try:
            with open(self.settings["TAVIK_PARTICIPANTS_FILE"], encoding="utf-8") as f:
                doc = json.load(f)
            if isinstance(doc, dict) and isinstance(doc.get("conversation_id"), str) and doc["conversation_id"]:
                conversation = doc["conversation_id"]
        except (OSError, ValueError):
            pass
        return {"conversation_id": conversation, "owner": self.settings["TAVIK_NATIVE_MEMORY_OWNER_USER_IDS"]}

    def write_user_event(self, conversation_id, text, source_ref, turn_id, occurred_at, source_kind,
                         source_context):
        engine_scenario.record_call(self.state_dir, {
            "call": "write_user_event", "settings": self.settings, "conversation_id": conversation_id,
            "text": text, "source_ref": source_ref, "turn_id": turn_id, "occurred_at": occurred_at,
            "source_kind": source_kind, "source_context": source_context})
        event_id = "ev-" + turn_id[:12]
        with closing(stores.connect(self.settings["TAVIK_ORIGINAL_M0_DB"], "evidence_events", wal=True)) as db, db:
            stored = db.execute("SELECT event_id FROM evidence_events WHERE turn_id = ?", (turn_id,)).fetchone()
            if stored is not None:
                return {"status": "duplicate", "event_id": stored[0]}
            stores.insert_rows(db, "evidence_events", stores.EVIDENCE_COLUMNS, [{
                "event_id": event_id, "occurred_at": occurred_at, "speaker": "user", "source_origin": "desktop",
                "epistemic_role": "command", "delivery_status": "delivered", "content": text,
                "turn_id": turn_id, "conversation_id": conversation_id}])
        return {"status": self.scenario.get("status", "inserted"), "event_id": event_id}


def bridge_from_env(env):
    missing = [name for name in SETTINGS if not env.get(name)]
    if missing:
        raise KeyError(missing[0])
    return MemoryBridge({name: env[name] for name in SETTINGS})


__all__ = ["bridge_from_env", "MemoryBridge"]
