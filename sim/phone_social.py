"""The stand-in day service's social life: contact with the partner, the share inbox, reference
materials, shared practice and research.

Contact (one co-presence session runs at a time):
  GET  /api/phone/contact                  data {presence, co_presence}: the running session as
                                           co_presence {id, scope, state "ACTIVE", ...}, or, with the scenario
                                           setting "contact_session_key": "session", as session
                                           {invitation_id, ...}; null when none runs
  GET  /api/phone/contact/events?limit=N   data.events (newest first)
  GET  /api/phone/contact/events/<ref>     data.event; 404 EVENT_NOT_FOUND
  POST /api/phone/contact/events           {event_kind, operation_key, ...}: LOCAL_MESSAGE {text};
                                           CO_PRESENCE_INVITATION {scope, text, expires_after_s,
                                           duration_seconds} starts a session, taken up at once
                                           (its event reads state "ACCEPTED"; 409
                                           CO_PRESENCE_RUNNING while one runs); CO_PRESENCE_END
                                           {invitation_id, explicit_end, reason} ends it (409
                                           INVITATION_NOT_RUNNING for another id); 400
                                           UNKNOWN_EVENT_KIND, EMPTY_TEXT, EMPTY_SCOPE

Shares (the inbox is listed by GET /api/phone/shares under data.items, beside the delivered
shares of sim/phone_wardrobe_outing.py under data.shares):
  GET  /api/phone/shares/<id>              data.share: an inbox entry (its head under the key its
                                           head_key names: head_version_id, revision as a number,
                                           state_head; its share_text also as excerpt) or a
                                           delivered share; 404 SHARE_NOT_FOUND
  GET  /api/phone/shares/sources           data.sources: the works and materials a share or a
                                           practice may start from {artifact_id, version_id, kind}
  POST /api/phone/shares                   {source_artifact_id, share_text, title, operation_key}:
                                           a new PENDING draft (404 SOURCE_NOT_FOUND)
  POST /api/phone/shares/<id>/actions      {action, expected_head, operation_key, defer_condition,
                                           reason}: send_local, defer, drop; 409 STALE_HEAD unless
                                           expected_head is the head (as text); send_local spends
                                           an unused disclosure grant of the share's source
                                           version (403 DISCLOSURE_NOT_GRANTED without one); 409
                                           SHARE_CLOSED once delivered or dropped
  Supply socket "issue_grant" {grant: {subject, capability, scope, target, operation_id,
                                           use_mode, max_uses}}: {status "ALLOW", grant_id}, once
                                           per operation_id; DENY for another capability or
                                           target, or a grant that is not one-shot

Materials:
  GET  /api/phone/materials                data.materials
  GET  /api/phone/materials/<id>           data.material {artifact_id, title, text,
                                           head_version_id, versions}; 404 MATERIAL_NOT_FOUND
  POST /api/phone/materials                {title, text, source_kind, origin, operation_key}: a
                                           new material; the reply names it under data.material
                                           with its version, or, with the scenario setting
                                           "material_reply": "split", the artifact under
                                           data.material and the version only under data.item

Shared practice (always on one version of a material):
  GET  /api/phone/shared-practice          data.works
  GET  /api/phone/shared-practice/works/<id>           data.work {id, title, state, head,
                                           current_text, rounds}; 404 WORK_NOT_FOUND
  POST /api/phone/shared-practice          {source_artifact_id, source_version_id, title, text,
                                           operation_key}: 404 MATERIAL_VERSION_NOT_FOUND
  POST /api/phone/shared-practice/works/<id>/actions   {action, text, expected_head, reason}:
                                           submit, modify (text required), pause, end; 409
                                           STALE_HEAD for a head given and stale; 409
                                           PRACTICE_ENDED

Research:
  GET  /api/phone/research?limit=N         data.projects
  GET  /api/phone/research/<id>            data.project {id, question, head_version_id, revision,
                                           version_number, content, lifecycle,
                                           state, source_refs, versions}; 404 RESEARCH_NOT_FOUND
  POST /api/phone/research                 {question, source_refs, title, scope, uncertainty,
                                           operation_key}: 400 NO_SOURCE_REFS
  POST /api/phone/research/<id>/updates    {content, expected_head, scope, uncertainty}: 409
                                           STALE_HEAD; 409 RESEARCH_CLOSED
  POST /api/phone/research/<id>/close      {expected_revision}: 409 STALE_REVISION

Ids arrive path-escaped and are read unescaped. A write whose operation_key was seen before
answers what it answered then. The state lives in the service's home folder (social.json).
"""

import os
from urllib.parse import parse_qs, unquote

import governance_module as governance
import world_clock
from phone_wardrobe_outing import LAMP, SHARES, TIDE
from phone_works import Family, _fresh_id, _now, _refuse, _reply, _text

CONTACT = "/api/phone/contact"
EVENTS = CONTACT + "/events"
SHARES_PATH = "/api/phone/shares"
MATERIALS = "/api/phone/materials"
PRACTICE = "/api/phone/shared-practice"
WORKS = PRACTICE + "/works"
RESEARCH = "/api/phone/research"

HARBOR = "work-harbor"

# The works a share may be cut from, with their latest versions.
WORKS_FOR_SHARES = [
    {"artifact_id": HARBOR, "version_id": "ver-harbor-2", "title": "港口速写", "kind": "work"},
    {"artifact_id": LAMP, "version_id": "ver-lamp-2", "title": "灯塔随笔", "kind": "work"},
    {"artifact_id": TIDE, "version_id": "ver-tide-3", "title": "潮汐笔记", "kind": "work"},
]

FIRST_STATE_DAY = "2026-03-02"  # the first state's dates move to the days up to yesterday
FIRST_STATE = {
    "events": [
        {"event_id": "evt-morning-note", "event_kind": "LOCAL_MESSAGE", "text": "早上好，海边起雾了",
         "from": "subject", "created_at": "2026-03-01T07:10:00+08:00"},
    ],
    "session": None,
    "inbox": [
        {"id": "share-harbor-sketch", "state": "PENDING", "title": "港口速写 · 第二稿", "head_key": "head_version_id",
         "head": "sh-harbor-1", "share_text": "傍晚的港口，船一只只回来。",
         "source": {"artifact_id": HARBOR, "version_id": "ver-harbor-2"}},
        # its source names no version: the share's own ids say which one
        {"id": "share-lamp-note", "state": "PENDING", "title": "灯塔随笔 · 摘句", "head_key": "revision", "head": 3,
         "share_text": "灯塔的光一圈一圈。", "source": {"artifact_id": LAMP},
         "source_artifact_id": LAMP, "source_version_id": "ver-lamp-1"},
        {"id": "share-tide-excerpt", "state": "DEFERRED", "title": "潮汐笔记 · 摘录", "head_key": "state_head",
         "head": "st-tide-2", "share_text": "浪来了也不怕。", "defer_condition": "周末再看",
         "source_artifact_id": TIDE, "source_version_id": "ver-tide-3"},
    ],
    "grants": [],
    "materials": [
        {"artifact_id": "mat-harbor-clip", "title": "旧港剪报", "source_kind": "user_supplied",
         "origin": "使用者在桌面端提供", "created_at": "2026-02-20T10:00:00+08:00",
         "versions": [{"version_id": "mat-harbor-clip-v1", "text": "一九七零年的旧港，渔船停满了码头。",
                       "created_at": "2026-02-20T10:00:00+08:00"}]},
    ],
    "works": [
        {"id": "spw-harbor-lines", "title": "港口的三行诗", "state": "ACTIVE", "head_seq": 1,
         "source_artifact_id": "mat-harbor-clip", "source_version_id": "mat-harbor-clip-v1",
         "rounds": [{"by": "partner", "action": "open", "text": "船回来了"}], "created_at": "2026-02-21T09:00:00+08:00"},
    ],
    "research": [
        {"id": "res-tide-twice", "question": "为什么潮水一天涨两次？", "title": "潮汐的节律", "scope": "雾汀的海湾",
         "uncertainty": "", "state": "OPEN", "revision": 1,
         "source_refs": [{"artifact_id": "mat-harbor-clip", "source_revision": "mat-harbor-clip-v1"}],
         "versions": [{"version_id": "res-tide-twice-v1", "content": "先记下问题。",
                       "created_at": "2026-02-22T20:00:00+08:00"}], "created_at": "2026-02-22T20:00:00+08:00"},
    ],
}


def _limit(query, default=20):
    try:
        return max(0, int((parse_qs(query).get("limit") or [str(default)])[0]))
    except ValueError:
        return default


def _ok(data, **extra):
    return 200, dict({"ok": True, "data": data}, **extra)


def _find(entries, key, value):
    return next((e for e in entries if e.get(key) == value), None)


def _below(request, prefix):
    """The unescaped segments of a path below prefix + "/"."""
    return [unquote(p) for p in request.path[len(prefix) + 1:].split("/")]


def _int(value):
    return value if isinstance(value, int) and not isinstance(value, bool) else None


class Social(Family):
    def __init__(self, service, home):
        super().__init__(os.path.join(home, "social.json"), world_clock.shift_dates(FIRST_STATE, FIRST_STATE_DAY))
        self.service = service

    # ---- contact ----

    def contact(self):
        running = self.state["session"]
        data = {"presence": "together" if running else "apart"}
        if self.service.settings().get("contact_session_key") == "session":
            data["session"] = dict(running, invitation_id=running["id"]) if running else None
        else:
            data["co_presence"] = running
        return _ok(data)

    def events(self, query):
        return _ok({"events": self.state["events"][:_limit(query)]})

    def event(self, ref):
        found = _find(self.state["events"], "event_id", ref)
        return _ok({"event": found}) if found else _refuse(404, "EVENT_NOT_FOUND", "no such event")

    def post_event(self, body):
        kind = _text(body, "event_kind")
        event = {"event_id": _fresh_id("evt"), "event_kind": kind, "from": "partner", "created_at": _now()}
        running = self.state["session"]
        if kind == "LOCAL_MESSAGE":
            if not _text(body, "text").strip():
                return _refuse(400, "EMPTY_TEXT", "a message needs its text")
            event["text"] = _text(body, "text")
        elif kind == "CO_PRESENCE_INVITATION":
            if not _text(body, "scope").strip():
                return _refuse(400, "EMPTY_SCOPE", "an invitation says what to do together")
            if running:
                return _refuse(409, "CO_PRESENCE_RUNNING", "a shared time is running already")
            session = {"id": _fresh_id("inv"), "scope": _text(body, "scope"), "state": "ACTIVE", "started_at": _now()}
            for key in ("text", "expires_after_s", "duration_seconds"):
                if key in body:
                    session[key] = body[key]
            self.state["session"] = session
            # the companion takes up an invitation at once here
            event.update(invitation_id=session["id"], scope=session["scope"], state="ACCEPTED")
        elif kind == "CO_PRESENCE_END":
            if not running or _text(body, "invitation_id") != running["id"]:
                return _refuse(409, "INVITATION_NOT_RUNNING", "no such shared time is running")
            self.state["session"] = None
            event.update(invitation_id=running["id"], explicit_end=body.get("explicit_end") is True)
            if _text(body, "reason"):
                event["reason"] = _text(body, "reason")
        else:
            return _refuse(400, "UNKNOWN_EVENT_KIND", "unknown event kind")
        self.state["events"].insert(0, event)
        return _ok({"event": event})

    # ---- shares ----

    @staticmethod
    def share_view(entry):
        """An inbox entry as the service shows it: its head under its own key."""
        view = {k: v for k, v in entry.items() if k not in ("head_key", "head")}
        view[entry["head_key"]] = entry["head"]
        view["excerpt"] = entry["share_text"]
        return view

    def inbox(self):
        with self.lock:
            return [self.share_view(e) for e in self.state["inbox"]]

    def share(self, share_id):
        entry = _find(self.state["inbox"], "id", share_id)
        if entry:
            return _ok({"share": self.share_view(entry)})
        delivered = _find(SHARES, "share_id", share_id)
        return _ok({"share": delivered}) if delivered else _refuse(404, "SHARE_NOT_FOUND", "no such share")

    def sources(self):
        materials = [{"artifact_id": m["artifact_id"], "version_id": m["versions"][-1]["version_id"],
                      "title": m["title"], "kind": "material"} for m in self.state["materials"]]
        return WORKS_FOR_SHARES + materials

    def shares_sources(self):
        return _ok({"sources": self.sources()})

    def prepare(self, body):
        source = _find(self.sources(), "artifact_id", _text(body, "source_artifact_id"))
        if source is None:
            return _refuse(404, "SOURCE_NOT_FOUND", "no such work to share from")
        if not _text(body, "share_text").strip():
            return _refuse(400, "EMPTY_SHARE_TEXT", "a share needs its text")
        entry = {"id": _fresh_id("share"), "state": "PENDING", "title": _text(body, "title") or source["title"],
                 "head_key": "head_version_id", "head": "sh-1", "share_text": _text(body, "share_text"),
                 "source": {"artifact_id": source["artifact_id"], "version_id": source["version_id"]},
                 "created_at": _now()}
        self.state["inbox"].insert(0, entry)
        return _ok({"share": self.share_view(entry)})

    def spend_grant(self, entry):
        source = entry.get("source") or {}
        artifact = source.get("artifact_id") or entry.get("source_artifact_id")
        version = source.get("version_id") or entry.get("source_version_id")
        scope = governance.disclosure_scope(artifact, version)
        grant = next((g for g in self.state["grants"] if g["scope"] == scope and g["uses_left"] > 0), None)
        if grant:
            grant["uses_left"] -= 1
        return grant

    def share_action(self, share_id, body):
        entry = _find(self.state["inbox"], "id", share_id)
        if entry is None:
            return _refuse(404, "SHARE_NOT_FOUND", "no such share in the inbox")
        action = _text(body, "action")
        if action not in ("send_local", "defer", "drop"):
            return _refuse(400, "UNKNOWN_ACTION", "unknown share action")
        if entry["state"] in ("LOCAL_DELIVERED", "DROPPED"):
            return _refuse(409, "SHARE_CLOSED", "the share was delivered or dropped")
        if _text(body, "expected_head") != str(entry["head"]):
            status, doc = _refuse(409, "STALE_HEAD", "the share changed since it was read")
            doc["current_head"] = entry["head"]
            return status, doc
        grant = None
        if action == "send_local":
            grant = self.spend_grant(entry)
            if grant is None:
                return _refuse(403, "DISCLOSURE_NOT_GRANTED", "no disclosure grant for the share's source")
        entry["state"] = {"send_local": "LOCAL_DELIVERED", "defer": "DEFERRED", "drop": "DROPPED"}[action]
        if action == "defer":
            entry["defer_condition"] = _text(body, "defer_condition")
        if _text(body, "reason"):
            entry["reason"] = _text(body, "reason")
        entry["head"] = entry["head"] + 1 if isinstance(entry["head"], int) else "%s-%s" % (entry["head"], action)
        return _ok({"share": self.share_view(entry), "disclosure_grant_id": grant["grant_id"] if grant else None},
                   status=entry["state"])

    def issue_grant(self, request):
        """The supply socket's issue_grant: a one-use disclosure grant, once per operation id."""
        grant = request.get("grant") if isinstance(request.get("grant"), dict) else {}
        with self.lock:
            operation = _text(grant, "operation_id")
            done = self.state.setdefault("supply_operations", {})
            if operation and operation in done:
                return done[operation]
            if grant.get("capability") != governance.DISCLOSE_CAPABILITY \
                    or grant.get("target") != governance.LOCAL_OWNER_TARGET:
                answer = {"status": "DENY", "reason": "only the disclosure to the local owner is granted here"}
            elif grant.get("use_mode") != "ONE_SHOT" or grant.get("max_uses") != 1 or not operation:
                answer = {"status": "DENY", "reason": "a disclosure grant is one-shot and names its operation"}
            else:
                granted = {"grant_id": _fresh_id("grant-disc"), "subject": grant.get("subject"),
                           "scope": grant.get("scope"), "operation_id": operation, "uses_left": 1,
                           "issued_at": _now()}
                self.state["grants"].append(granted)
                answer = {"status": "ALLOW", "grant_id": granted["grant_id"]}
            if operation:
                done[operation] = answer
            self.save()
            return answer

    # ---- materials ----

    @staticmethod
    def material_summary(material):
        return {"artifact_id": material["artifact_id"], "title": material["title"],
                "source_kind": material["source_kind"], "origin": material["origin"],
                "head_version_id": material["versions"][-1]["version_id"], "version_number": len(material["versions"]),
                "created_at": material["created_at"]}

    def materials(self):
        return _ok({"materials": [self.material_summary(m) for m in self.state["materials"]]})

    def material(self, artifact_id):
        found = _find(self.state["materials"], "artifact_id", artifact_id)
        if found is None:
            return _refuse(404, "MATERIAL_NOT_FOUND", "no such material")
        return _ok({"material": dict(self.material_summary(found), text=found["versions"][-1]["text"],
                                     versions=[{"version_id": v["version_id"], "created_at": v["created_at"]}
                                               for v in reversed(found["versions"])])})

    def add_material(self, body):
        title, text = _text(body, "title").strip(), _text(body, "text").strip()
        if not title or not text:
            return _refuse(400, "EMPTY_MATERIAL", "a material needs a title and a text")
        kind = _text(body, "source_kind")
        if kind not in ("user_supplied", "fictional"):
            return _refuse(400, "BAD_SOURCE_KIND", "source_kind is user_supplied or fictional")
        artifact_id = _fresh_id("mat")
        now = _now()
        material = {"artifact_id": artifact_id, "title": title, "source_kind": kind, "origin": _text(body, "origin"),
                    "created_at": now, "versions": [{"version_id": artifact_id + "-v1", "text": text, "created_at": now}]}
        self.state["materials"].insert(0, material)
        summary = self.material_summary(material)
        if self.service.settings().get("material_reply") == "split":
            return _ok({"material": {"artifact_id": artifact_id, "title": title},
                        "item": {"version_id": summary["head_version_id"]}}, status="applied")
        return _ok({"material": summary}, status="applied")

    # ---- shared practice ----

    @staticmethod
    def work_view(work):
        view = {k: v for k, v in work.items() if k != "head_seq"}
        view["head"] = "%s-h%d" % (work["id"], work["head_seq"])
        view["current_text"] = next((r["text"] for r in reversed(work["rounds"]) if r.get("text")), "")
        return view

    def practice_list(self):
        return _ok({"works": [self.work_view(w) for w in self.state["works"]]})

    def work(self, work_id):
        found = _find(self.state["works"], "id", work_id)
        return _ok({"work": self.work_view(found)}) if found else _refuse(404, "WORK_NOT_FOUND", "no such practice")

    def open_practice(self, body):
        material = _find(self.state["materials"], "artifact_id", _text(body, "source_artifact_id"))
        version = _text(body, "source_version_id")
        if material is None or not _find(material["versions"], "version_id", version):
            return _refuse(404, "MATERIAL_VERSION_NOT_FOUND", "a practice rests on a version of a material")
        work = {"id": _fresh_id("spw"), "title": _text(body, "title"), "state": "ACTIVE", "head_seq": 1,
                "source_artifact_id": material["artifact_id"], "source_version_id": version,
                "rounds": [{"by": "partner", "action": "open", "text": _text(body, "text")}], "created_at": _now()}
        self.state["works"].insert(0, work)
        return _ok({"work": self.work_view(work)}, status="opened")

    def practice_action(self, work_id, body):
        work = _find(self.state["works"], "id", work_id)
        if work is None:
            return _refuse(404, "WORK_NOT_FOUND", "no such practice")
        action = _text(body, "action")
        if action not in ("submit", "modify", "pause", "end"):
            return _refuse(400, "UNKNOWN_ACTION", "unknown practice action")
        if work["state"] == "ENDED":
            return _refuse(409, "PRACTICE_ENDED", "the practice has ended")
        expected = _text(body, "expected_head")
        if expected and expected != self.work_view(work)["head"]:
            return _refuse(409, "STALE_HEAD", "the practice moved on since it was read")
        if action in ("submit", "modify") and not _text(body, "text").strip():
            return _refuse(400, "EMPTY_TEXT", "a round needs its text")
        round_ = {"by": "partner", "action": action}
        for key in ("text", "reason"):
            if _text(body, key):
                round_[key] = _text(body, key)
        work["rounds"].append(round_)
        work["state"] = {"pause": "PAUSED", "end": "ENDED"}.get(action, "ACTIVE")
        work["head_seq"] += 1
        return _ok({"work": self.work_view(work)}, status=action)

    # ---- research ----

    @staticmethod
    def project_view(project):
        view = {k: v for k, v in project.items() if k != "versions"}
        view["head_version_id"] = project["versions"][-1]["version_id"]
        view["version_number"] = len(project["versions"])
        view["content"] = project["versions"][-1]["content"]
        view["lifecycle"] = "ARCHIVED" if project["state"] == "CLOSED" else "ACTIVE"
        view["versions"] = [{"version_id": v["version_id"], "created_at": v["created_at"]}
                            for v in reversed(project["versions"])]
        return view

    def research_list(self, query):
        return _ok({"projects": [self.project_view(p) for p in self.state["research"][:_limit(query)]]})

    def project(self, project_id):
        found = _find(self.state["research"], "id", project_id)
        return _ok({"project": self.project_view(found)}) if found \
            else _refuse(404, "RESEARCH_NOT_FOUND", "no such research")

    def new_research(self, body):
        refs = body.get("source_refs")
        if not _text(body, "question").strip():
            return _refuse(400, "EMPTY_QUESTION", "research needs its question")
        if not isinstance(refs, list) or not refs:
            return _refuse(400, "NO_SOURCE_REFS", "research cites at least one material")
        project_id = _fresh_id("res")
        now = _now()
        project = {"id": project_id, "question": _text(body, "question"), "title": _text(body, "title"),
                   "scope": _text(body, "scope"), "uncertainty": _text(body, "uncertainty"), "state": "OPEN",
                   "revision": 1, "source_refs": refs, "created_at": now,
                   "versions": [{"version_id": project_id + "-v1", "content": "", "created_at": now}]}
        self.state["research"].insert(0, project)
        return _ok({"project": self.project_view(project)}, status="created")

    def update_research(self, project, body):
        if project["state"] == "CLOSED":
            return _refuse(409, "RESEARCH_CLOSED", "the research is closed")
        if _text(body, "expected_head") != project["versions"][-1]["version_id"]:
            return _refuse(409, "STALE_HEAD", "the research has a newer version")
        number = len(project["versions"]) + 1
        project["versions"].append({"version_id": "%s-v%d" % (project["id"], number),
                                    "content": _text(body, "content"), "created_at": _now()})
        for key in ("scope", "uncertainty"):
            if _text(body, key):
                project[key] = _text(body, key)
        project["revision"] += 1
        return _ok({"project": self.project_view(project)}, status="applied")

    def close_research(self, project, body):
        if _int(body.get("expected_revision")) != project["revision"]:
            status, doc = _refuse(409, "STALE_REVISION", "the research changed since it was read")
            doc["current_revision"] = project["revision"]
            return status, doc
        project["state"] = "CLOSED"
        project["revision"] += 1
        return _ok({"project": self.project_view(project)}, status="closed")

    # ---- paths with ids ----

    def item_with_actions(self, prefix, read, act):
        """The paths <prefix>/<id> (GET: read(id)) and, with act, <prefix>/<id>/actions (POST:
        act(id, body))."""
        def below(request):
            parts = _below(request, prefix)
            if request.method == "GET" and len(parts) == 1:
                return self.read(lambda: read(parts[0]))
            if act and request.method == "POST" and len(parts) == 2 and parts[1] == "actions":
                return self.write(request.json, lambda body: act(parts[0], body))
            return _reply(_refuse(404, "ROUTE_NOT_FOUND", "not found"))
        return below

    def item(self, prefix, read):
        """The path <prefix>/<id> (GET: read(id))."""
        return self.item_with_actions(prefix, read, None)

    def below_research(self, request):
        parts = _below(request, RESEARCH)
        if request.method == "GET" and len(parts) == 1:
            return self.read(lambda: self.project(parts[0]))
        changes = {"updates": self.update_research, "close": self.close_research}
        if request.method == "POST" and len(parts) == 2 and parts[1] in changes:
            def change(body):
                found = _find(self.state["research"], "id", parts[0])
                if found is None:
                    return _refuse(404, "RESEARCH_NOT_FOUND", "no such research")
                return changes[parts[1]](found, body)
            return self.write(request.json, change)
        return _reply(_refuse(404, "ROUTE_NOT_FOUND", "not found"))


def routes(service, home):
    social = Social(service, home)
    below_shares = social.item_with_actions(SHARES_PATH, social.share, social.share_action)
    below_works = social.item_with_actions(WORKS, social.work, social.practice_action)
    service.supply_operations["issue_grant"] = social.issue_grant
    service.share_inbox = social.inbox
    return {
        ("GET", CONTACT): lambda request: social.read(social.contact),
        ("GET", EVENTS): lambda request: social.read(lambda: social.events(request.query)),
        ("GET", EVENTS + "/"): social.item(EVENTS, social.event),
        ("POST", EVENTS): lambda request: social.write(request.json, social.post_event),
        ("GET", SHARES_PATH + "/sources"): lambda request: social.read(social.shares_sources),
        ("GET", SHARES_PATH + "/"): below_shares,
        ("POST", SHARES_PATH): lambda request: social.write(request.json, social.prepare),
        ("POST", SHARES_PATH + "/"): below_shares,
        ("GET", MATERIALS): lambda request: social.read(social.materials),
        ("GET", MATERIALS + "/"): social.item(MATERIALS, social.material),
        ("POST", MATERIALS): lambda request: social.write(request.json, social.add_material),
        ("GET", PRACTICE): lambda request: social.read(social.practice_list),
        ("POST", PRACTICE): lambda request: social.write(request.json, social.open_practice),
        ("GET", WORKS + "/"): below_works,
        ("POST", WORKS + "/"): below_works,
        ("GET", RESEARCH): lambda request: social.read(lambda: social.research_list(request.query)),
        ("GET", RESEARCH + "/"): social.below_research,
        ("POST", RESEARCH): lambda request: social.write(request.json, social.new_research),
        ("POST", RESEARCH + "/"): social.below_research,
    }
