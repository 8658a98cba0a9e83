"""The stand-in of the engine's memory control ledger (memory_control_ledger in a laid-out root's
components/native/src).

  MemoryControlLedger(control_db, evidence_db, owner=, conversation_id=)
  ledger.initialize()     creates the control store with its memory_controls table
  ledger.handle(command, source_ref=)
                          "/memory delete <event>" or "/memory correct <event> <text>" (also as
                          "/tavik_memory"): one memory_controls row (kind "DELETE" or "CORRECT",
                          target_event, and for a correction the command's own evidence event as
                          replacement_event), answered with one Chinese line; an unknown event
                          or command changes nothing and says so

The control store must exist (initialize() first): opening it never creates it. Scripted by
sim/engine_scenario.py ("ledger").
"""

import os
import pathlib
import sqlite3
from contextlib import closing

import engine_scenario
import stores

COMMANDS = ("/memory", "/tavik_memory")


def open_existing(path):
    return sqlite3.connect(pathlib.Path(path).as_uri() + "?mode=rw", uri=True, timeout=10)


class MemoryControlLedger:
    def __init__(self, control_db, evidence_db, owner, conversation_id):
        self.control_db = control_db
        self.evidence_db = evidence_db
        self.owner = owner
        self.conversation_id = conversation_id
        self.state_dir = os.path.dirname(control_db)

    def initialize(self):
        engine_scenario.record_call(self.state_dir, {"call": "initialize", "control_db": self.control_db})
        stores.connect(self.control_db, "memory_controls").close()

    def command_event(self, db, command):
        row = db.execute("SELECT event_id FROM evidence_events WHERE conversation_id = ? AND content = ? "
                         "ORDER BY rowid DESC LIMIT 1", (self.conversation_id, command)).fetchone()
        return row[0] if row else None

    def handle(self, command, source_ref):
        engine_scenario.record_call(self.state_dir, {
            "call": "handle", "command": command, "source_ref": source_ref, "owner": self.owner,
            "conversation_id": self.conversation_id})
        engine_scenario.act_out(engine_scenario.section(self.state_dir, "ledger"))
        parts = command.split(None, 3)
        if len(parts) < 3 or parts[0] not in COMMANDS or parts[1] not in ("delete", "correct"):
            return "没有听懂这条记忆指令，未作改动"
        kind, target = parts[1].upper(), parts[2]
        if kind == "CORRECT" and len(parts) < 4:
            return "纠正内容为空，未作改动"
        with closing(open_existing(self.evidence_db)) as evidence:
            if evidence.execute("SELECT 1 FROM evidence_events WHERE event_id = ?", (target,)).fetchone() is None:
                return "没有找到这条记忆（%s），未作改动" % target
            replacement = self.command_event(evidence, command) if kind == "CORRECT" else None
        with closing(open_existing(self.control_db)) as controls, controls:
            controls.execute("INSERT INTO memory_controls (kind, target_event, replacement_event, created_at) "
                             "VALUES (?, ?, ?, datetime('now'))", (kind, target, replacement))
        if kind == "DELETE":
            return "好的，之后不会再想起这条记忆了"
        return "记下了，以后按「%s」来记" % parts[3]


__all__ = ["MemoryControlLedger"]
