"""The stand-in day service's works: short notes with revisions, and versioned projects.

  GET  /api/phone/notes                        data.items (newest first) and data.head
  POST /api/phone/notes                        {title, body, operation_key, note_id?, expected_head?}:
                                               a new note, or a new revision of note_id; an
                                               expected_head other than the head: 409 STALE_HEAD
  GET  /api/phone/projects                     data.projects (newest first)
  POST /api/phone/projects                     {title, content, operation_key}: data.project
                                               {id, head_version_id, version_number, ...}
  GET  /api/phone/projects/<id>                data.project with lifecycle ("ACTIVE", "ARCHIVED"),
                                               revision and content: a "<!-- velkin-artifact ... -->"
                                               marker line, then the head version's text
  GET  /api/phone/projects/<id>/versions       data.history.entries (newest first, the head is_head)
  GET  /api/phone/projects/<id>/versions/<vid>          data.version
  GET  /api/phone/projects/<id>/versions/<vid>/compare  data.compare: that version against the head
                                               (diff_lines "-"/"+", identical_version,
                                               body_changed, lines, char_delta)
  POST /api/phone/projects/<id>/commits        {content, expected_head, operation_key}: a new head
                                               version (status "applied"); a non-empty stale
                                               expected_head: 409 STALE_HEAD; archived: 409
                                               PROJECT_ARCHIVED
  POST /api/phone/projects/<id>/close          {expected_revision, operation_key}: archives it; any
                                               other revision than the project's: 409 STALE_REVISION

Ids arrive path-escaped ("a%20b") and are read unescaped; an unknown one is 404 PROJECT_NOT_FOUND.
A write whose operation_key was seen before answers what it answered then. Each family keeps its
state in a file of the service's home folder (works-notes.json, works-projects.json), so works
outlive a restart of the service.
"""

import difflib
import json
import os
import secrets
import threading
from datetime import datetime, timezone
from urllib.parse import unquote

from stand_in import json_reply, write_json

PROJECTS = "/api/phone/projects"


def _now():
    return datetime.now(timezone.utc).astimezone().isoformat(timespec="seconds")


def _fresh_id(prefix):
    return "%s-%s" % (prefix, secrets.token_hex(5))


def _refuse(status, code, reason):
    return status, {"ok": False, "reason": reason, "reason_code": code}


def _reply(outcome):
    status, doc = outcome
    return json_reply(doc, status)


def _text(body, key):
    value = body.get(key)
    return value if isinstance(value, str) else ""


class Family:
    """One family's state in one file, changed under one lock; writes are replayed by key."""

    def __init__(self, path, empty):
        self.path = path
        self.lock = threading.Lock()
        try:
            with open(path, encoding="utf-8") as f:
                self.state = json.load(f)
        except (OSError, ValueError):
            self.state = empty

    def save(self):
        write_json(self.path, self.state, indent=2, mode=0o600)

    def write(self, body, change):
        """Runs change(body) -> (status, doc) once per operation key."""
        with self.lock:
            key = _text(body, "operation_key")
            done = self.state.setdefault("operations", {})
            if key and key in done:
                status, doc = done[key]
            else:
                status, doc = change(body)
                if key:
                    done[key] = [status, doc]
                self.save()
            return json_reply(doc, status)

    def read(self, build):
        with self.lock:
            return _reply(build())


class Notes(Family):
    def __init__(self, home):
        super().__init__(os.path.join(home, "works-notes.json"), {"notes": [], "head": "rev-0", "revisions": 0})

    def listing(self):
        return 200, {"ok": True, "data": {"items": self.state["notes"], "head": self.state["head"]}}

    def post(self, body):
        expected = _text(body, "expected_head")
        if expected and expected != self.state["head"]:
            return _refuse(409, "STALE_HEAD", "notes changed since they were read")
        note_id = _text(body, "note_id")
        notes = self.state["notes"]
        note = next((n for n in notes if n["id"] == note_id), None) if note_id else None
        if note_id and note is None:
            return _refuse(404, "NOTE_NOT_FOUND", "no such note")
        self.state["revisions"] += 1
        self.state["head"] = "rev-%d" % self.state["revisions"]
        now = _now()
        if note is None:
            note = {"id": _fresh_id("note"), "revision": 0, "created_at": now}
            notes.insert(0, note)
        else:
            notes.remove(note)
            notes.insert(0, note)
        note.update({"title": _text(body, "title"), "body": _text(body, "body"), "revision": note["revision"] + 1,
                     "updated_at": now})
        return 200, {"ok": True, "data": {"note": note, "head": self.state["head"]}}


class Projects(Family):
    def __init__(self, home):
        super().__init__(os.path.join(home, "works-projects.json"), {"projects": []})

    def find(self, project_id):
        return next((p for p in self.state["projects"] if p["id"] == project_id), None)

    @staticmethod
    def head(project):
        return project["versions"][-1]

    def summary(self, project):
        head = self.head(project)
        return {"id": project["id"], "artifact_id": project["id"], "title": project["title"],
                "lifecycle": project["lifecycle"],
                "revision": project["revision"], "head_version_id": head["version_id"],
                "version_number": head["version_number"], "current_version": str(head["version_number"]),
                "updated_at": project["updated_at"]}

    def add_version(self, project, content):
        number = len(project["versions"]) + 1
        version = {"version_id": "%s-v%d" % (project["id"], number), "version_number": number,
                   "content": content, "created_at": _now()}
        project["versions"].append(version)
        project["updated_at"] = version["created_at"]
        return version

    def listing(self):
        return 200, {"ok": True, "data": {"projects": [self.summary(p) for p in self.state["projects"]]}}

    def create(self, body):
        title = _text(body, "title").strip()
        content = _text(body, "content")
        if not title or not content.strip():
            return _refuse(400, "EMPTY_WORK", "title and content are required")
        project = {"id": _fresh_id("proj"), "title": title, "lifecycle": "ACTIVE", "revision": 1, "versions": []}
        self.add_version(project, content)
        self.state["projects"].insert(0, project)
        return 200, {"ok": True, "data": {"project": self.summary(project)}}

    def document(self, project):
        head = self.head(project)
        marker = "<!-- velkin-artifact id=%s version=%s -->" % (project["id"], head["version_id"])
        doc = dict(self.summary(project), content=marker + "\n" + head["content"])
        return 200, {"ok": True, "data": {"project": doc}}

    def versions(self, project):
        head = self.head(project)
        entries = [{"version_id": v["version_id"], "version_number": v["version_number"],
                    "created_at": v["created_at"], "is_head": v is head} for v in reversed(project["versions"])]
        return 200, {"ok": True, "data": {"project_id": project["id"], "history": {"entries": entries}}}

    def version(self, project, version_id, compare):
        version = next((v for v in project["versions"] if v["version_id"] == version_id), None)
        if version is None:
            return _refuse(404, "VERSION_NOT_FOUND", "no such version")
        if not compare:
            return 200, {"ok": True, "data": {"project_id": project["id"], "version": version}}
        head = self.head(project)
        diff = [line[0] + line[2:] for line in difflib.ndiff(version["content"].splitlines(),
                                                             head["content"].splitlines()) if line[:2] in ("+ ", "- ")]
        return 200, {"ok": True, "data": {"project_id": project["id"], "compare": {
            "from_version_id": version_id, "to_version_id": head["version_id"],
            "identical_version": version is head, "body_changed": version["content"] != head["content"],
            "diff_lines": diff,
            "lines": {"added_lines": sum(line[0] == "+" for line in diff),
                      "removed_lines": sum(line[0] == "-" for line in diff)},
            "char_delta": len(head["content"]) - len(version["content"])}}}

    def commit(self, project, body):
        if project["lifecycle"] == "ARCHIVED":
            return _refuse(409, "PROJECT_ARCHIVED", "the project is archived")
        head = self.head(project)
        expected = _text(body, "expected_head")
        if expected and expected != head["version_id"]:
            return _refuse(409, "STALE_HEAD", "the project has a newer version")
        content = _text(body, "content")
        if not content.strip():
            return _refuse(400, "EMPTY_CONTENT", "content is required")
        version = self.add_version(project, content)
        project["revision"] += 1
        return 200, {"ok": True, "status": "applied", "data": {
            "commit": {"project_id": project["id"], "version_id": version["version_id"],
                       "version_number": version["version_number"]},
            "project": self.summary(project)}}

    def close(self, project, body):
        if project["lifecycle"] == "ARCHIVED":
            return _refuse(409, "PROJECT_ARCHIVED", "the project is archived")
        expected = body.get("expected_revision")
        if isinstance(expected, bool) or not isinstance(expected, int) or expected != project["revision"]:
            status, doc = _refuse(409, "STALE_REVISION", "the project changed since it was read")
            doc["current_revision"] = project["revision"]
            return status, doc
        project["lifecycle"] = "ARCHIVED"
        project["revision"] += 1
        project["updated_at"] = _now()
        return 200, {"ok": True, "status": "archived", "data": {"project": self.summary(project)}}

    def below(self, request):
        """A path below /api/phone/projects/: <id>, <id>/versions, <id>/versions/<vid>[/compare],
        <id>/commits, <id>/close."""
        parts = [unquote(p) for p in request.path[len(PROJECTS) + 1:].split("/")]
        project = self.find(parts[0])
        shape = (request.method, len(parts), parts[1] if len(parts) > 1 else "")
        if project is None:
            return _reply(_refuse(404, "PROJECT_NOT_FOUND", "no such project"))
        if shape == ("GET", 1, ""):
            return self.read(lambda: self.document(project))
        if shape == ("GET", 2, "versions"):
            return self.read(lambda: self.versions(project))
        if shape[:2] == ("GET", 3) and shape[2] == "versions":
            return self.read(lambda: self.version(project, parts[2], False))
        if shape[:2] == ("GET", 4) and shape[2] == "versions" and parts[3] == "compare":
            return self.read(lambda: self.version(project, parts[2], True))
        if shape == ("POST", 2, "commits"):
            return self.write(request.json, lambda body: self.commit(project, body))
        if shape == ("POST", 2, "close"):
            return self.write(request.json, lambda body: self.close(project, body))
        return _reply(_refuse(404, "ROUTE_NOT_FOUND", "not found"))


def routes(service, home):
    notes = Notes(home)
    projects = Projects(home)
    return {
        ("GET", "/api/phone/notes"): lambda request: notes.read(notes.listing),
        ("POST", "/api/phone/notes"): lambda request: notes.write(request.json, notes.post),
        ("GET", PROJECTS): lambda request: projects.read(projects.listing),
        ("POST", PROJECTS): lambda request: projects.write(request.json, projects.create),
        ("GET", PROJECTS + "/"): projects.below,
        ("POST", PROJECTS + "/"): projects.below,
    }
