"""The stand-in day service's autonomy-rhythm module (/api/phone/autonomy/rhythm), as the partner
sees and shapes it: the rhythm preferences, the refusal guard, the held topic threads, the
spontaneous pivot and the reply rhythm around the phone mailbox; topic_continuity.held_threads
(the threads not waved off, the retracted one marked "retracted") and active_refusals repeat
them at the top, as the talk page's presence card reads them.

The document carries every member the desktop's partner view reads and every key that view drops
(private notes at each level, subject-only notes, raw internals, operation keys, the artifact a
thread or cue points at). The mailbox entries themselves stay as day_service.py keeps them; this
module only overlays what the partner did to them (a knock, a claim).

Partner actions (each answers {"ok", "status", "data": the new document} or a refusal):
  urgent_knock {msg_id}              the message becomes urgent (MSG_NOT_FOUND when not pending)
  update_preferences {...}           the preferences given replace the kept ones
  wave_off_retracted [{thread_id}]   that thread, or every thread the partner retracted, is waved
                                     off (THREAD_NOT_FOUND for an unknown id)
  claim_ready_messages               pending messages that are ready (READY_TO_REPLY, or their
                                     deliver_after has passed) become DELIVERED; data lists them
                                     as claimed_messages
  clear_delivered_messages           (without msg_ids) DELIVERED messages leave the mailbox
Everything lives in the service's process.
"""

import calendar
import copy
import threading
import time

MAILBOX_CAPACITY = 8

DEFAULT_PREFERENCES = {
    "pace_mode": "natural_async",
    "away_delay_minutes": 150,
    "thread_hold_min": 30,
    "spontaneous_pivot_enabled": True,
    "pivot_cooldown_min": 45,
    "anti_errand_firmness": "firm",
}

PREFERENCE_TYPES = {
    "pace_mode": str, "away_delay_minutes": int, "thread_hold_min": int,
    "spontaneous_pivot_enabled": bool, "pivot_cooldown_min": int, "anti_errand_firmness": str,
}

HELD_THREADS = [
    {"thread_id": "thread-rain-walk", "topic_label": "雨天散步的路线", "summary": "她说到一半的海边小路还没讲完",
     "reason": "MID_TELLING", "waved_off": False, "held_until": "", "target_artifact_id": "artifact-walk-notes",
     "private_note": "想等他问起再接着讲", "subject_only_note": "其实是想约他一起去", "raw_internal": {"weight": 0.7}},
    {"thread_id": "thread-retracted", "topic_label": "你刚想说又咽回去的话", "summary": "你打了一半又删掉的那句",
     "reason": "USER_RETRACTED", "waved_off": False, "target_artifact_id": "artifact-draft",
     "private_note": "有点好奇"},
]

ACTIVE_REFUSAL = {
    "refusal_id": "refusal-errand-1", "category": "errand_outsourcing", "push_attempts": 2,
    "topic_label": "替你写周报", "summary": "帮你把这周的周报整篇写完", "request_excerpt": "你就帮我写一下嘛",
    "reason_summary": "这是你自己的工作，她愿意陪你理思路，但不替你写", "reason_line": "我陪你一起想，但不代写哦",
    "private_note": "有点累了", "subject_only_note": "不想被当成工具", "raw_internal": {"score": 3},
    "operation_key": "refusal-op-1",
}

CANDIDATE_CUE = {
    "topic_prompt": "窗台那盆薄荷好像又长高了", "example_line": "你猜我今天在窗台发现了什么？",
    "prompt_hint": "顺着窗边的小事聊", "short_label": "窗台薄荷", "grounded_source": "world.window",
    "anchor_source": "world.home_surface", "target_artifact_id": "artifact-mint", "private_note": "想找个由头聊天",
    "raw_internal": {"salience": 0.4},
}


def continuing_threads(threads):
    """The threads not waved off, as the talk keeps them open: one the partner retracted is
    marked retracted."""
    return [{"thread_id": t["thread_id"], "topic": t["topic_label"], "summary": t["summary"],
             "status": "retracted" if t.get("reason") == "USER_RETRACTED" else "held",
             "resume_prompt": "我们接着聊聊" + t["topic_label"] + "吧。", "private_note": t.get("private_note", "")}
            for t in threads if not t.get("waved_off")]


def refusal_entry(refusal):
    return {"refusal_id": refusal["refusal_id"], "label": refusal["topic_label"], "summary": refusal["summary"],
            "reason_line": refusal["reason_line"], "private_note": refusal["private_note"]}


def parse_time(text):
    try:
        return calendar.timegm(time.strptime(text, "%Y-%m-%dT%H:%M:%SZ"))
    except (TypeError, ValueError):
        return None


def is_ready(entry, now):
    if entry.get("status") == "READY_TO_REPLY":
        return True
    due = parse_time(entry.get("deliver_after"))
    return entry.get("status") in (None, "QUEUED_ON_PHONE", "QUEUED", "PENDING") and due is not None and due <= now


def ok_reply(status, data, **extra):
    return dict({"ok": True, "status": status, "data": data}, **extra)


def refused(code):
    return {"ok": False, "reason_code": code}


class Rhythm:
    """The module's state beside the mailbox; every method takes the mailbox as it stands."""

    def __init__(self):
        self.lock = threading.Lock()
        self.preferences = dict(DEFAULT_PREFERENCES)
        self.threads = copy.deepcopy(HELD_THREADS)
        self.overlay = {}  # msg_id -> members the partner's actions changed

    def mailbox(self, entries):
        """The entries with the partner's changes applied (copies)."""
        with self.lock:
            return [dict(e, **self.overlay.get(e.get("msg_id") or e.get("id") or "", {})) for e in entries]

    def document(self, entries, busy_minutes):
        pending = self.mailbox(entries)
        with self.lock:
            preferences = dict(self.preferences)
            threads = copy.deepcopy(self.threads)
        away = busy_minutes > 0
        return {
            "schema": "autonomy_rhythm.v1",
            "preferences": preferences,
            "refusal_guard": {
                "active_refusals": [copy.deepcopy(ACTIVE_REFUSAL)],
                "active_locks": ["legacy lock text", dict(copy.deepcopy(ACTIVE_REFUSAL), refusal_id="lock-errand-1")],
                "firmness": preferences["anti_errand_firmness"],
                "private_note": "守住边界", "subject_only_note": "心里其实有点委屈",
                "subject_only_summary": "今天拒绝了一次代写", "raw_internal": {"locks": 1},
            },
            "topic_threads": {"held_threads": threads + ["not a thread"], "max_held": 2,
                              "private_note": "记着没说完的话", "raw_internal": {"decay": 0.1}},
            "spontaneous_pivot": {"enabled": preferences["spontaneous_pivot_enabled"],
                                  "cooldown_min": preferences["pivot_cooldown_min"],
                                  "candidate_cue": copy.deepcopy(CANDIDATE_CUE),
                                  "target_artifact_id": "artifact-mint", "private_note": "随性",
                                  "raw_internal": {"roll": 0.2}},
            "reply_rhythm": {
                "availability": "DEFERRED_DEEP_FOCUS" if away else "AVAILABLE_NOW",
                "estimated_delay_minutes": busy_minutes if away else 0,
                "status_line": "她正专心揉面，忙完再看手机" if away else "手机就在手边",
                "capacity": MAILBOX_CAPACITY,
                "pending_messages": pending,
                "private_note": "不想被催", "subject_only_note": "其实看到了", "raw_internal": {"queue": len(pending)},
            },
            "door_presence": {"label": "专注手头事" if away else "门开着，随时可以来找她", "door_state": "ajar"},
            # What the partner side keeps open and declined, as the talk page's presence reads it.
            "topic_continuity": {"held_threads": continuing_threads(threads)},
            "active_refusals": [refusal_entry(ACTIVE_REFUSAL)],
            "private_note": "今天的节奏", "subject_only_note": "只给自己看", "subject_only_summary": "状态不错",
            "raw_internal": {"tick": 1}, "operation_key": "rhythm-op-latest",
        }

    # ---- the partner's actions; entries are the mailbox as it stands ----

    def urgent_knock(self, body, entries):
        msg_id = body.get("msg_id")
        if msg_id not in {e.get("msg_id") or e.get("id") for e in entries}:
            return refused("MSG_NOT_FOUND")
        with self.lock:
            self.overlay.setdefault(msg_id, {}).update({"urgent": True, "knocked_at": int(time.time() * 1000)})
        return None

    def update_preferences(self, body):
        given = {k: body[k] for k in PREFERENCE_TYPES if k in body}
        for key, value in given.items():
            kind = PREFERENCE_TYPES[key]
            if not isinstance(value, kind) or (kind is int and isinstance(value, bool)):
                return refused("INVALID_PREFERENCE")
        if not given:
            return refused("NO_PREFERENCE_GIVEN")
        with self.lock:
            self.preferences.update(given)
        return None

    def wave_off_retracted(self, body):
        thread_id = body.get("thread_id")
        with self.lock:
            if thread_id:
                chosen = [t for t in self.threads if t["thread_id"] == thread_id]
                if not chosen:
                    return refused("THREAD_NOT_FOUND")
            else:
                chosen = [t for t in self.threads if t.get("reason") == "USER_RETRACTED"]
            for thread in chosen:
                thread["waved_off"] = True
        return None

    def claim_ready(self, entries):
        now = time.time()
        claimed = [e for e in self.mailbox(entries) if is_ready(e, now)]
        with self.lock:
            for entry in claimed:
                self.overlay.setdefault(entry.get("msg_id") or entry.get("id"), {})["status"] = "DELIVERED"
        return [dict({k: v for k, v in e.items() if k != "operation_key"}, status="DELIVERED") for e in claimed]

    def delivered_ids(self, entries):
        return [e.get("msg_id") or e.get("id") for e in self.mailbox(entries) if e.get("status") == "DELIVERED"]
