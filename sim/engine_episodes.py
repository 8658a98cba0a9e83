"""The stand-in of the engine's episode worker (episode_worker in a laid-out root's
components/native/src).

  EpisodeWorker(EvidenceReader(evidence_db), EpisodeStore(episodes_db),
                ConservativeBoundaryJudge()).run_once()
      one pass: the evidence events no episode holds yet join the newest open episode (its
      turn_count grows by their number); without an open episode or an episode store it does
      nothing. Answers the number of events it placed.

Scripted by sim/engine_scenario.py ("worker": a pass that raises).
"""

import os
import pathlib
import sqlite3
from contextlib import closing

import engine_scenario


def open_existing(path):
    return sqlite3.connect(pathlib.Path(path).as_uri() + "?mode=rw", uri=True, timeout=10)


class EvidenceReader:
    def __init__(self, evidence_db):
        self.path = evidence_db

    def event_ids(self):
        with closing(open_existing(self.path)) as db:
            return [row[0] for row in db.execute("SELECT event_id FROM evidence_events ORDER BY rowid")]


class EpisodeStore:
    def __init__(self, episodes_db):
        self.path = episodes_db


class ConservativeBoundaryJudge:
    """Never closes an episode on its own."""

    def closes(self, episode, events):
        return False


class EpisodeWorker:
    def __init__(self, reader, store, judge):
        self.reader = reader
        self.store = store
        self.judge = judge

    def run_once(self):
        state_dir = os.path.dirname(os.path.dirname(self.reader.path))
        engine_scenario.record_call(state_dir, {"call": "run_once", "episodes_db": self.store.path})
        engine_scenario.act_out(engine_scenario.section(state_dir, "worker"))
        if not os.path.isfile(self.store.path):
            return 0
        events = self.reader.event_ids()
        with closing(open_existing(self.store.path)) as db, db:
            episode = db.execute("SELECT rowid, episode_id FROM episodes WHERE status = 'OPEN' "
                                 "ORDER BY rowid DESC LIMIT 1").fetchone()
            if episode is None:
                return 0
            held = {row[0] for row in db.execute("SELECT event_id FROM episode_evidence")}
            fresh = [e for e in events if e not in held]
            db.executemany("INSERT INTO episode_evidence (episode_id, event_id) VALUES (?, ?)",
                           [(episode[1], e) for e in fresh])
            db.execute("UPDATE episodes SET turn_count = COALESCE(turn_count, 0) + ? WHERE rowid = ?",
                       (len(fresh), episode[0]))
        return len(fresh)


__all__ = ["EvidenceReader", "EpisodeStore", "ConservativeBoundaryJudge", "EpisodeWorker"]
