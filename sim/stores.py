#!/usr/bin/python3
"""The backend's SQLite stores as the stand-in keeps them, on Python's sqlite3.

  stores.py lay PROFILE          creates what is missing: state.db with a few sessions and the
                                 memory stores with a few events and a "CORRECT" control
  stores.py fill PROFILE SPEC    adds the rows of SPEC (a JSON file, below; "-" reads it from
                                 standard input) to the stores
  stores.py hold PROFILE         holds a write transaction open on the evidence store (WAL mode)
                                 and prints "holding" once it does; it lets go when its standard
                                 input closes

The stores and the columns the desktop reads:
  <profile>/state.db                         messages(id, session_id, role, content, timestamp, active)
  <profile>/tavik/state/memory/evidence.sqlite      evidence_events(event_id, occurred_at, speaker,
                                             source_origin, epistemic_role, delivery_status, content,
                                             turn_id, conversation_id), in WAL mode
  <profile>/tavik/state/memory/episodes.sqlite      episodes(status), episode_evidence,
                                             segment_decisions(decision_json)
  <profile>/tavik/state/memory/understandings.sqlite  understandings
  <profile>/tavik/state/memory/recall.sqlite        evaluations
  <profile>/tavik/state/memory-controls.sqlite      memory_controls(kind, target_event, replacement_event)

SPEC: {"messages": [{"session", "role", "content", "timestamp", "active", "envelope"}],
       "evidence": [{"event_id", "occurred_at", "speaker", "source_origin", "epistemic_role",
                     "delivery_status", "content", "turn_id", "conversation_id"}],
       "controls": [{"kind", "target_event", "replacement_event"}],
       "episodes": [{"status"}], "episode_evidence": n, "decisions": [{...}],
       "understandings": n, "evaluations": n}
An event's speaker is "user" for the partner's own lines and "assistant" for the companion's, as
the memory notes read them. A message with "envelope" true is stored with the turn envelope in front, as the backend stores
user turns; "timestamp" defaults to now, "active" to 1.
"""

import contextlib
import json
import os
import sqlite3
import sys
import time

SITUATION = "[当前真实处境与自主节律（非对方台词，仅供参考）]"


def envelope(text, when=None):
    """A user turn as the backend stores it: the situation block, then the partner's words."""
    when = when or time.strftime("%Y-%m-%d %H:%M")
    return "%s\n时间：%s\n地点：家里的客厅\n她此刻的节律：放松\n\n【伴侣此刻发来的原话】\n%s" % (SITUATION, when, text)


def state_db(profile):
    return os.path.join(profile, "state.db")


def memory_dir(profile):
    return os.path.join(profile, "tavik", "state", "memory")


def controls_db(profile):
    return os.path.join(profile, "tavik", "state", "memory-controls.sqlite")


SCHEMAS = {
    "messages": """CREATE TABLE IF NOT EXISTS messages (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        session_id TEXT NOT NULL,
        role TEXT NOT NULL,
        content TEXT,
        tool_name TEXT,
        timestamp REAL NOT NULL,
        active INTEGER NOT NULL DEFAULT 1)""",
    "evidence_events": """CREATE TABLE IF NOT EXISTS evidence_events (
        event_id TEXT PRIMARY KEY, occurred_at TEXT, speaker TEXT, source_origin TEXT,
        epistemic_role TEXT, delivery_status TEXT, content TEXT, turn_id TEXT, conversation_id TEXT)""",
    "episodes": "CREATE TABLE IF NOT EXISTS episodes (episode_id INTEGER PRIMARY KEY, status TEXT, title TEXT)",
    "episode_evidence": "CREATE TABLE IF NOT EXISTS episode_evidence (episode_id INTEGER, event_id TEXT)",
    "segment_decisions": "CREATE TABLE IF NOT EXISTS segment_decisions (id INTEGER PRIMARY KEY, decision_json TEXT)",
    "understandings": "CREATE TABLE IF NOT EXISTS understandings (id INTEGER PRIMARY KEY, text TEXT)",
    "evaluations": "CREATE TABLE IF NOT EXISTS evaluations (id INTEGER PRIMARY KEY, score REAL)",
    "memory_controls": """CREATE TABLE IF NOT EXISTS memory_controls (
        id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT, target_event TEXT, replacement_event TEXT,
        created_at TEXT)""",
}


def connect(path, *tables, wal=False):
    """The store at path with its tables, created when missing (folders owner-only)."""
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    db = sqlite3.connect(path, timeout=10)
    if wal:
        db.execute("PRAGMA journal_mode=WAL")
    for table in tables:
        db.execute(SCHEMAS[table])
    return db


def stores(profile):
    """Every store of the profile: its path, its tables and whether it runs in WAL mode."""
    memory = memory_dir(profile)
    return {
        "messages": (state_db(profile), ("messages",), False),
        "evidence": (os.path.join(memory, "evidence.sqlite"), ("evidence_events",), True),
        "episodes": (os.path.join(memory, "episodes.sqlite"),
                     ("episodes", "episode_evidence", "segment_decisions"), False),
        "understandings": (os.path.join(memory, "understandings.sqlite"), ("understandings",), False),
        "recall": (os.path.join(memory, "recall.sqlite"), ("evaluations",), False),
        "controls": (controls_db(profile), ("memory_controls",), False),
    }


def open_store(profile, name):
    path, tables, wal = stores(profile)[name]
    return connect(path, *tables, wal=wal)


@contextlib.contextmanager
def writing(profile, name):
    """The store for one write: committed and closed at the end (rolled back on an error)."""
    db = open_store(profile, name)
    try:
        with db:
            yield db
    finally:
        db.close()


def add_messages(db, messages):
    now = time.time()
    for i, m in enumerate(messages):
        content = m.get("content", "")
        if m.get("envelope"):
            content = envelope(content)
        db.execute("INSERT INTO messages (session_id, role, content, timestamp, active) VALUES (?, ?, ?, ?, ?)",
                   (m["session"], m.get("role", "user"), content, m.get("timestamp", now + i * 0.001),
                    m.get("active", 1)))


def store_turn(profile, session_id, user_text, reply):
    """One finished chat turn: the user's words with the envelope, then the reply."""
    with writing(profile, "messages") as db:
        add_messages(db, [{"session": session_id, "role": "user", "content": user_text, "envelope": True},
                          {"session": session_id, "role": "assistant", "content": reply}])


EVIDENCE_COLUMNS = ("event_id", "occurred_at", "speaker", "source_origin", "epistemic_role",
                    "delivery_status", "content", "turn_id", "conversation_id")


def fill(profile, contents):
    if contents.get("messages"):
        with writing(profile, "messages") as db:
            add_messages(db, contents["messages"])
    if contents.get("evidence"):
        with writing(profile, "evidence") as db:
            db.executemany("INSERT INTO evidence_events VALUES (%s)" % ", ".join("?" * len(EVIDENCE_COLUMNS)),
                           [tuple(e.get(c) for c in EVIDENCE_COLUMNS) for e in contents["evidence"]])
    if contents.get("controls"):
        with writing(profile, "controls") as db:
            db.executemany("INSERT INTO memory_controls (kind, target_event, replacement_event) VALUES (?, ?, ?)",
                           [(c.get("kind"), c.get("target_event"), c.get("replacement_event"))
                            for c in contents["controls"]])
    if any(k in contents for k in ("episodes", "episode_evidence", "decisions")):
        with writing(profile, "episodes") as db:
            db.executemany("INSERT INTO episodes (status) VALUES (?)", [(e.get("status"),) for e in contents.get("episodes", [])])
            db.executemany("INSERT INTO episode_evidence (episode_id, event_id) VALUES (?, ?)",
                           [(1, "e%d" % i) for i in range(contents.get("episode_evidence", 0))])
            db.executemany("INSERT INTO segment_decisions (decision_json) VALUES (?)",
                           [(json.dumps(d, ensure_ascii=False),) for d in contents.get("decisions", [])])
    for name, table, key in (("understandings", "understandings", "understandings"),
                             ("recall", "evaluations", "evaluations")):
        if contents.get(key):
            with writing(profile, name) as db:
                db.executemany("INSERT INTO %s (id) VALUES (NULL)" % table, [()] * contents[key])


def demo_contents():
    """What a laid-out backend starts with."""
    day = 24 * 3600
    start = time.time() - 2 * day
    messages = []
    for i, (user, reply) in enumerate([("早上好，今天打算做什么？", "想先把窗台上的薄荷换个盆。"),
                                       ("记得喝水。", "嗯，已经倒好一杯了。")]):
        messages += [{"session": "velkin-desktop", "role": "user", "content": user, "envelope": True,
                      "timestamp": start + i * 60},
                     {"session": "velkin-desktop", "role": "assistant", "content": reply,
                      "timestamp": start + i * 60 + 5}]
    messages += [
        {"session": "velkin-20260301-093000", "role": "user", "content": "周末去海边走走吧", "envelope": True,
         "timestamp": start + day},
        {"session": "velkin-20260301-093000", "role": "assistant", "content": "好呀，带上相机。",
         "timestamp": start + day + 4},
        {"session": "velkin-20260301-093000", "role": "assistant", "content": "这一条已撤回", "active": 0,
         "timestamp": start + day + 9},
        {"session": "velkin-20260301-093000", "role": "user", "content": "   ", "timestamp": start + day + 12},
        {"session": "velkin-retired", "role": "user", "content": "只留下撤回的话", "active": 0,
         "timestamp": start + day + 20},
    ]
    evidence = [
        {"event_id": "ev-1", "occurred_at": "2026-03-01T09:00:00+08:00", "speaker": "user",
         "source_origin": "desktop", "epistemic_role": "claim", "delivery_status": "delivered",
         "content": envelope("我不喜欢香菜"), "turn_id": "t-1", "conversation_id": "velkin-desktop"},
        {"event_id": "ev-2", "occurred_at": "2026-03-01T09:00:05+08:00", "speaker": "assistant",
         "source_origin": "desktop", "epistemic_role": "reply", "delivery_status": "delivered",
         "content": "记住了，不放香菜。", "turn_id": "t-1", "conversation_id": "velkin-desktop"},
        {"event_id": "ev-3", "occurred_at": "2026-03-02T20:10:00+08:00", "speaker": "user",
         "source_origin": "desktop", "epistemic_role": "command", "delivery_status": "delivered",
         "content": "/memory correct ev-1 我其实只是不喜欢生的香菜", "turn_id": "t-2", "conversation_id": "velkin-desktop"},
        {"event_id": "ev-4", "occurred_at": "2026-03-03T08:30:00+08:00", "speaker": "user",
         "source_origin": "weixin", "epistemic_role": "claim", "delivery_status": "delivered",
         "content": "下周三要体检", "turn_id": "t-3", "conversation_id": "weixin-dm"},
    ]
    return {
        "messages": messages,
        "evidence": evidence,
        "controls": [{"kind": "CORRECT", "target_event": "ev-1", "replacement_event": "ev-3"}],
        "episodes": [{"status": "OPEN"}, {"status": "CLOSED"}, {"status": "CLOSED"}],
        "decisions": [{"decision": "continue"}, {"decision": "close_segment"}],
        "understandings": 3,
        "evaluations": 5,
    }


def lay(profile):
    """Creates the stores that are missing, each with its demo rows."""
    demo = demo_contents()
    parts = {"messages": ("messages",), "evidence": ("evidence",), "controls": ("controls",),
             "episodes": ("episodes", "decisions"), "understandings": ("understandings",),
             "recall": ("evaluations",)}
    for name, (path, _, _) in stores(profile).items():
        if os.path.lexists(path):
            continue
        open_store(profile, name).close()
        fill(profile, {k: demo[k] for k in parts[name]})


def hold(profile):
    """A writer in the middle of a transaction on the WAL store, until standard input closes."""
    db = open_store(profile, "evidence")
    db.isolation_level = None
    db.execute("BEGIN IMMEDIATE")
    db.execute("INSERT INTO evidence_events (event_id, content) VALUES ('held', 'not yet committed')")
    print("holding", flush=True)
    sys.stdin.read()
    db.execute("ROLLBACK")
    db.close()


def main(argv):
    if len(argv) >= 2 and argv[0] == "lay":
        lay(os.path.abspath(argv[1]))
    elif len(argv) >= 3 and argv[0] == "fill":
        if argv[2] == "-":
            fill(os.path.abspath(argv[1]), json.load(sys.stdin))
        else:
            with open(argv[2], encoding="utf-8") as f:
                fill(os.path.abspath(argv[1]), json.load(f))
    elif len(argv) >= 2 and argv[0] == "hold":
        hold(os.path.abspath(argv[1]))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
