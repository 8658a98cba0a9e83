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
  <profile>/tavik/state/memory/episodes.sqlite      episode_store_meta (first in its schema),
                                             episodes(episode_id, status, summary, turn_count,
                                             opened_at, closed_at, embedding BLOB),
                                             episode_evidence, segment_decisions(decision_json)
  <profile>/tavik/state/memory/understandings.sqlite  understandings(id, subject, kind, statement,
                                             status, updated_at)
  <profile>/tavik/state/memory/recall.sqlite        evaluations
  <profile>/tavik/state/memory-controls.sqlite      memory_controls(kind, target_event, replacement_event)

SPEC: {"messages": [{"session", "role", "content", "timestamp", "active", "envelope"}],
       "evidence": [{"event_id", "occurred_at", "speaker", "source_origin", "epistemic_role",
                     "delivery_status", "content", "turn_id", "conversation_id"}],
       "controls": [{"kind", "target_event", "replacement_event"}],
       "episodes": [{"episode_id", "status", "summary", "turn_count", "opened_at", "closed_at",
                     "embedding"}], "episode_evidence": n, "decisions": [{...}],
       "understandings": n or [{"subject", "kind", "statement", "status", "updated_at"}],
       "evaluations": n,
       "store_tables": {"episodes" | "understandings" | ...: [{"table", "columns", "rows"}]}}
An event's speaker is "user" for the partner's own lines and "assistant" for the companion's, as
the memory notes read them. A message with "envelope" true is stored with the turn envelope in front, as the backend stores
user turns; "timestamp" defaults to now, "active" to 1. A missing column is stored as NULL.
"store_tables" replaces a store's file with the tables given, created in that order: "table" is
the name as it is (any text), "columns" the column definitions in SQL, "rows" lists of values, a
value {"blob": "<hex>"} stored as bytes.
"""

import contextlib
import json
import os
import sqlite3
import sys
import time

import world_clock

SITUATION = "[当前真实处境与自主节律（非对方台词，仅供参考）]"


def envelope(text, when=None):
    """A user turn as the backend stores it: the situation block, then the partner's words."""
    when = when or world_clock.now().strftime("%Y-%m-%d %H:%M")
    return "%s\n时间：%s\n地点：家 · 卧室\n她此刻的节律：放松\n\n【伴侣此刻发来的原话】\n%s" % (SITUATION, when, text)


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
    "episode_store_meta": "CREATE TABLE IF NOT EXISTS episode_store_meta (key TEXT PRIMARY KEY, value TEXT)",
    "episodes": """CREATE TABLE IF NOT EXISTS episodes (
        episode_id TEXT, status TEXT, summary TEXT, turn_count INTEGER, opened_at TEXT, closed_at TEXT,
        embedding BLOB)""",
    "episode_evidence": "CREATE TABLE IF NOT EXISTS episode_evidence (episode_id INTEGER, event_id TEXT)",
    "segment_decisions": "CREATE TABLE IF NOT EXISTS segment_decisions (id INTEGER PRIMARY KEY, decision_json TEXT)",
    "understandings": """CREATE TABLE IF NOT EXISTS understandings (
        id INTEGER PRIMARY KEY, subject TEXT, kind TEXT, statement TEXT, status TEXT, updated_at TEXT)""",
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
                     ("episode_store_meta", "episodes", "episode_evidence", "segment_decisions"), False),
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
EPISODE_COLUMNS = ("episode_id", "status", "summary", "turn_count", "opened_at", "closed_at", "embedding")
UNDERSTANDING_COLUMNS = ("subject", "kind", "statement", "status", "updated_at")


def stored_value(value):
    """A JSON value as SQLite stores it: {"blob": "<hex>"} as bytes."""
    if isinstance(value, dict) and "blob" in value:
        return bytes.fromhex(value["blob"])
    return value


def insert_rows(db, table, columns, records):
    db.executemany("INSERT INTO %s (%s) VALUES (%s)" % (table, ", ".join(columns), ", ".join("?" * len(columns))),
                   [tuple(stored_value(r.get(c)) for c in columns) for r in records])


def quoted_name(name):
    return '"' + name.replace('"', '""') + '"'


def replace_store_tables(path, tables):
    """The store at path made anew with exactly these tables, in this order."""
    if os.path.lexists(path):
        os.remove(path)
    with contextlib.closing(connect(path)) as db, db:
        for t in tables:
            db.execute("CREATE TABLE %s (%s)" % (quoted_name(t["table"]), t["columns"]))
            for row in t.get("rows", []):
                db.execute("INSERT INTO %s VALUES (%s)" % (quoted_name(t["table"]), ", ".join("?" * len(row))),
                           tuple(stored_value(v) for v in row))


def fill(profile, contents):
    if contents.get("messages"):
        with writing(profile, "messages") as db:
            add_messages(db, contents["messages"])
    if contents.get("evidence"):
        with writing(profile, "evidence") as db:
            insert_rows(db, "evidence_events", EVIDENCE_COLUMNS, contents["evidence"])
    if contents.get("controls"):
        with writing(profile, "controls") as db:
            db.executemany("INSERT INTO memory_controls (kind, target_event, replacement_event) VALUES (?, ?, ?)",
                           [(c.get("kind"), c.get("target_event"), c.get("replacement_event"))
                            for c in contents["controls"]])
    if any(k in contents for k in ("episodes", "episode_evidence", "decisions")):
        with writing(profile, "episodes") as db:
            db.execute("INSERT OR IGNORE INTO episode_store_meta (key, value) VALUES ('schema_version', '3')")
            insert_rows(db, "episodes", EPISODE_COLUMNS, contents.get("episodes", []))
            db.executemany("INSERT INTO episode_evidence (episode_id, event_id) VALUES (?, ?)",
                           [(1, "e%d" % i) for i in range(contents.get("episode_evidence", 0))])
            db.executemany("INSERT INTO segment_decisions (decision_json) VALUES (?)",
                           [(json.dumps(d, ensure_ascii=False),) for d in contents.get("decisions", [])])
    if contents.get("understandings"):
        rows = contents["understandings"]
        with writing(profile, "understandings") as db:
            insert_rows(db, "understandings", UNDERSTANDING_COLUMNS, rows if isinstance(rows, list) else [{}] * rows)
    if contents.get("evaluations"):
        with writing(profile, "recall") as db:
            db.executemany("INSERT INTO evaluations (id) VALUES (NULL)", [()] * contents["evaluations"])
    for name, tables in (contents.get("store_tables") or {}).items():
        replace_store_tables(stores(profile)[name][0], tables)


DEMO_DAY = "2026-03-04"  # the demo rows' dates are of the days before this one: moved to the days up to yesterday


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
    return world_clock.shift_dates({
        "messages": messages,
        "evidence": evidence,
        "controls": [{"kind": "CORRECT", "target_event": "ev-1", "replacement_event": "ev-3"}],
        # Two closed episodes (one without a summary), the open one, and a row with nothing in it.
        "episodes": [
            {"episode_id": "epi-1", "status": "CLOSED", "summary": "一起计划周末去海边，约好带上相机",
             "turn_count": 6, "opened_at": "2026-03-01T09:00:00+08:00", "closed_at": "2026-03-01T09:40:00+08:00",
             "embedding": {"blob": "00ff10ef"}},
            {"episode_id": "epi-2", "status": "CLOSED", "turn_count": 4,
             "opened_at": "2026-03-02T20:00:00+08:00", "closed_at": "2026-03-02T20:25:00+08:00"},
            {"episode_id": "epi-3", "status": "OPEN", "summary": "聊起窗台上的薄荷该换盆了",
             "turn_count": 2, "opened_at": "2026-03-03T08:20:00+08:00"},
            {},
        ],
        "decisions": [{"decision": "continue"}, {"decision": "close_segment"}],
        "understandings": [
            {"subject": "伴侣的口味", "statement": "不喜欢生的香菜，煮过的可以接受", "status": "active",
             "updated_at": "2026-03-02T21:00:00+08:00"},
            {"kind": "routine", "statement": "周末早上习惯晚一点起床", "status": "VERIFIED",
             "updated_at": "2026-03-01T10:00:00+08:00"},
            {"subject": "海边散步", "statement": "傍晚去海堤走走时心情会明显放松", "status": "仍在慢慢体会",
             "updated_at": "2026-03-03T19:00:00+08:00"},
        ],
        "evaluations": 5,
    }, DEMO_DAY)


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
