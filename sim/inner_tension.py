"""The stand-in day service's emotional-tension module (/api/phone/emotion/tension): the
companion's schedule, quarrels, notes saved up for the partner, low moods and small favours.

Quiet by default, so the before-talk gates read nothing into a chat turn: no low-mood spell, no
space asked, no open rupture (one resolved), no surfaced note, no open favour. The scenario
setting "tension_astir": true stirs it: a low-mood spell, an open rupture, a surfaced note and a
favour the companion asks. Either way the document carries every key the partner's view drops
(private memos, raw internals, schedule obligations and offers, the spell's window and cause,
kept notes, favour cooldowns).

Partner actions (each answers {"ok", "status", "reason_code", "data": the new document} or a
refusal with a reason_code):
  respond_favor {favor_id, decision}   answers the open favour: ACCEPT and DECLINE close it, any
                                       other decision leaves it open marked as answered later
                                       (FAVOR_NOT_FOUND_OR_EXPIRED for another id)
  partner_arrive {partner_urgent}      the partner is here
  thought_of_him {by | actor, cue}     counted, with the last cue
  comfort_low_mood {attempt_kind}      noted on the spell (it does not lift it)
  partner_ask_whats_new                the kept notes surface
  set_interaction_context {partner_present, partner_urgent}
  attempt_apology_or_gift_repair {rupture_id, attempt_kind}
                                       an open rupture goes into repair (RUPTURE_NOT_FOUND for
                                       another id); only changed behaviour resolves it
The state lives in the service's process; switching the setting on starts a fresh stirred state,
switching it off returns to the quiet one.
"""

import copy
import threading
import time

import world_clock

FAVOR_ID = "favor-window-latch"
FIXTURE_DAY = "2024-05-01"  # the documents are written as of this day: they move to today
RUPTURE_ID = "rupture-late-reply"

QUIET = {
    "schema": "emotional_tension.v3",
    "schedule": {
        "availability_summary": "TA在家整理书桌，目前有空",
        "obligations": [{"title": "明天交稿", "due": "2024-05-02"}],
        "weekly_occurrences": [{"title": "周六早市"}], "pending_offers": [{"from": "邻居", "title": "帮忙看店"}],
        "deadlines": [{"title": "还书"}], "facts": ["不喜欢被催"], "income_claims": [{"cents": 3000}],
        "private_memo": "这周有点赶",
    },
    "quarrel": {"in_space": False, "ruptures": [
        {"rupture_id": "rupture-old-umbrella", "status": "RESOLVED", "description": "上次忘带伞的小别扭"},
    ]},
    "missing_partner": {"surfaced_notes": [], "kept_notes": [{"summary": "想跟你说早市的桃子很甜"}], "kept_count": 1},
    "low_mood": {"in_low_mood_spell": False, "cause": "昨晚没睡好", "current_spell_window": None},
    "asking_partner": {"open_favor": None, "favor_ledger_count": 3,
                       "cooldown_favor_kinds_until_sleep": ["carry_corner"]},
    "interaction_context": {"partner_present": False, "partner_urgent": False},
    "private_memo": "心里话", "raw_internal": {"tension": 0.1},
}


def stirred():
    doc = copy.deepcopy(QUIET)
    doc["schedule"]["availability_summary"] = "TA有点闷闷的，在窗边发呆"
    doc["quarrel"]["ruptures"].append({"rupture_id": RUPTURE_ID, "status": "OPEN",
                                       "description": "昨晚回消息太晚的小别扭", "private_note": "其实还在意"})
    doc["missing_partner"]["surfaced_notes"] = [{"note_id": "note-peach", "summary": "早市的桃子很甜，想带你去"}]
    doc["low_mood"] = {"in_low_mood_spell": True, "cause": "阴雨天，说不上来的低落",
                       "current_spell_window": {"started_at": "2024-05-01T08:00:00Z", "until": "2024-05-01T20:00:00Z"}}
    doc["asking_partner"]["open_favor"] = {"favor_id": FAVOR_ID, "favor_kind": "look_once",
                                           "summary": "帮忙看一眼窗户的插销关好没有"}
    return world_clock.shift_dates(doc, FIXTURE_DAY)


def quiet():
    return world_clock.shift_dates(QUIET, FIXTURE_DAY)


def refused(code):
    return {"ok": False, "reason_code": code}


class Tension:
    def __init__(self):
        self.lock = threading.Lock()
        self.astir = None
        self.doc = None

    def _current(self, astir):
        # Called under the lock: a change of the setting starts the matching state afresh.
        if self.doc is None or astir != self.astir:
            self.astir, self.doc = astir, stirred() if astir else quiet()
        return self.doc

    def document(self, astir):
        with self.lock:
            return copy.deepcopy(self._current(astir))

    def act(self, action, body, astir):
        """The reply to a partner action, or None for an action this module does not know."""
        handler = {
            "respond_favor": self._respond_favor, "partner_arrive": self._arrive, "thought_of_him": self._thought,
            "comfort_low_mood": self._comfort, "partner_ask_whats_new": self._whats_new,
            "set_interaction_context": self._context, "attempt_apology_or_gift_repair": self._repair,
        }.get(action)
        if handler is None:
            return None
        with self.lock:
            doc = self._current(astir)
            reply = handler(doc, body)
            if reply is None:
                reply = {"ok": True, "status": action.upper(), "reason_code": None}
            if reply.get("ok"):
                reply["data"] = copy.deepcopy(doc)
            return dict(reply, action=action)

    @staticmethod
    def _respond_favor(doc, body):
        asking = doc["asking_partner"]
        favor = asking.get("open_favor")
        if not favor or favor.get("favor_id") != body.get("favor_id"):
            return refused("FAVOR_NOT_FOUND_OR_EXPIRED")
        decision = body.get("decision")
        asking["last_answer"] = {"favor_id": favor["favor_id"], "decision": decision}
        if decision in ("ACCEPT", "DECLINE"):
            asking["open_favor"] = None
        else:
            favor["answered_later"] = True
        return {"ok": True, "status": "FAVOR_" + str(decision), "reason_code": "FAVOR_ANSWERED"}

    @staticmethod
    def _arrive(doc, body):
        doc["interaction_context"]["partner_present"] = True
        return {"ok": True, "status": "ARRIVED", "reason_code": None,
                "partner_urgent": body.get("partner_urgent") is True}

    @staticmethod
    def _thought(doc, body):
        missing = doc["missing_partner"]
        missing["partner_thought_count"] = missing.get("partner_thought_count", 0) + 1
        missing["last_partner_thought"] = {"cue": body.get("cue", ""), "at_ms": int(time.time() * 1000)}
        return None

    @staticmethod
    def _comfort(doc, body):
        doc["low_mood"]["last_partner_comfort"] = body.get("attempt_kind")
        return None

    @staticmethod
    def _whats_new(doc, body):
        missing = doc["missing_partner"]
        missing["surfaced_notes"] = missing.get("surfaced_notes", []) + missing.get("kept_notes", [])
        missing["kept_notes"], missing["kept_count"] = [], 0
        return None

    @staticmethod
    def _context(doc, body):
        for key in ("partner_present", "partner_urgent"):
            if isinstance(body.get(key), bool):
                doc["interaction_context"][key] = body[key]
        return None

    @staticmethod
    def _repair(doc, body):
        for rupture in doc["quarrel"]["ruptures"]:
            if rupture.get("rupture_id") == body.get("rupture_id") and rupture.get("status") in ("OPEN", "IN_REPAIR"):
                rupture["status"] = "IN_REPAIR"
                rupture["attempts"] = rupture.get("attempts", 0) + 1
                return {"ok": True, "status": "IN_REPAIR", "reason_code": "REPAIR_NEEDS_BEHAVIOR_CHANGE"}
        return refused("RUPTURE_NOT_FOUND")
