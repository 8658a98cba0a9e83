"""The stand-in day service's memory: experience memory, everyday experiences, the companion's
beliefs about the town and the reasoning of its recent decisions.

  GET  /api/phone/memory                  data: binding_status ("UNBOUND", or "bound" once
                                          enabled), recall_ready, count (the experiences kept)
  POST /api/phone/memory/enable           {operation_key}: switches experience memory on; status
                                          "applied", data {enable_status "READY", binding_status,
                                          reused (already on), created}
  GET  /api/phone/memory/experiences      ?limit=&query=: data.items, newest first, those whose
                                          title, summary, topic, detail or body hold the query
                                          (letter case ignored); data.query as it was read
  GET  /api/phone/decisions/review        ?limit=: data.items, newest first
  GET  /api/phone/claims                  data.claims with their verification states (as the
                                          service gives them: some in lower case, one with none)
  POST /api/phone/claims/observations     {operation_key}: an on-the-spot check: every claim that
                                          was stale, pending or unverified is verified; status
                                          "applied", data {observed, updated}

The documents start from sim/fixtures/memory/day_memory.json; what enabling and checking change
is kept in memory.json of the service's home folder, so it outlives a restart. Scenario rules
(sim/stand_in.py) script failures and delays of any of these paths.
"""

import copy
import json
import os
import threading
from urllib.parse import parse_qs

import world_clock
from stand_in import json_reply, write_json

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "memory", "day_memory.json")
SEARCHED_KEYS = ("title", "summary", "topic", "detail", "body")
SETTLED_BY_CHECK = ("STALE", "PENDING", "UNVERIFIED")


FIXTURE_DAY = "2026-03-04"  # the day after the fixture's newest date: its dates move to the days up to yesterday


def _fixture():
    with open(FIXTURE, encoding="utf-8") as f:
        return world_clock.shift_dates(json.load(f), FIXTURE_DAY)


def _query(request):
    return {k: v[0] for k, v in parse_qs(request.query, keep_blank_values=True).items()}


def _limit(request, fallback):
    try:
        value = int(_query(request).get("limit", fallback))
    except ValueError:
        return fallback
    return value if value > 0 else fallback


class DayMemory:
    """The service's memory state in <home>/memory.json, changed under one lock."""

    def __init__(self, home):
        self.path = os.path.join(home, "memory.json")
        self.lock = threading.Lock()
        self.fixture = _fixture()
        try:
            with open(self.path, encoding="utf-8") as f:
                self.state = json.load(f)
        except (OSError, ValueError):
            self.state = {"enabled": False, "checked": {}}

    def save(self):
        write_json(self.path, self.state, indent=2, mode=0o600)

    def document(self):
        on = bool(self.state.get("enabled"))
        return {"binding_status": "bound" if on else "UNBOUND", "recall_ready": on,
                "count": len(self.fixture["experiences"])}

    def enable(self):
        with self.lock:
            reused = bool(self.state.get("enabled"))
            self.state["enabled"] = True
            self.save()
        return {"enable_status": "READY", "binding_status": "bound", "reused": reused, "created": not reused}

    def experiences(self, query, limit):
        wanted = query.strip().lower()
        items = [e for e in self.fixture["experiences"]
                 if not wanted or any(wanted in str(e.get(k, "")).lower() for k in SEARCHED_KEYS)]
        return {"items": items[:limit], "query": query}

    def claims(self):
        checked = self.state.get("checked", {})
        out = []
        for claim in copy.deepcopy(self.fixture["claims"]):
            if claim["claim_id"] in checked:
                claim["verification_state"] = "VERIFIED"
                claim["observed_at"] = checked[claim["claim_id"]]
            out.append(claim)
        return out

    def observe(self):
        now = world_clock.stamp_ago(0)
        with self.lock:
            updated = []
            for claim in self.claims():
                state = str(claim.get("verification_state") or claim.get("status") or "").strip().upper()
                if state in SETTLED_BY_CHECK:
                    self.state.setdefault("checked", {})[claim["claim_id"]] = now
                    updated.append(claim["claim_id"])
            self.save()
        return {"observed": len(self.fixture["claims"]), "updated": updated}


def routes(service, home):
    memory = DayMemory(home)

    def document(build):
        return lambda request: json_reply({"ok": True, "data": build(request)})

    def applied(build):
        return lambda request: json_reply({"ok": True, "status": "applied", "data": build()})

    return {
        ("GET", "/api/phone/memory"): document(lambda request: memory.document()),
        ("POST", "/api/phone/memory/enable"): applied(memory.enable),
        ("GET", "/api/phone/memory/experiences"): document(
            lambda request: memory.experiences(_query(request).get("query", ""), _limit(request, 20))),
        ("GET", "/api/phone/decisions/review"): document(
            lambda request: {"items": memory.fixture["decisions"][:_limit(request, 15)]}),
        ("GET", "/api/phone/claims"): document(lambda request: {"claims": memory.claims()}),
        ("POST", "/api/phone/claims/observations"): applied(memory.observe),
    }
