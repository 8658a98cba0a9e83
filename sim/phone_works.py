"""The stand-in day service's works: short notes with revisions, and versioned projects.

  GET  /api/phone/notes                        data.items (newest first) and data.head
  POST /api/phone/notes                        {title, body, operation_key, note_id?, expected_head?}:
                                               a new note, or a new revision of note_id; an
                                               expected_head other than the head: 409 STALE_HEAD
  GET  /api/phone/projects                     data.projects (newest first), also as data.items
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


Co-reading (one reading material: the artifact the instance's reading_artifact_id names, read
from <home>/instance.json when the service starts; until then every reading path answers 409
READING_UNBOUND):
  GET  /api/phone/reading/material[?page=n]    data {available, artifact_id, title, material
                                               {artifact_id, title, revision_count,
                                               current_page},
                                               source_revision, private_head, page, pages, text,
                                               bookmark {page, source_revision, needs_reread} or
                                               null, annotations}: the text is split into pages
                                               at lines "%%PAGE%%"; n (else the bookmark's page,
                                               else 1) is held within the pages
  POST /api/phone/reading/material             {content, expected_revision, operation_key}: a new
                                               revision; expected_revision must be the current
                                               one (409 STALE_REVISION)
  POST /api/phone/reading/positions            {page, source_revision, expected_head,
                                               operation_key}: the bookmark
  POST /api/phone/reading/annotations          {kind "note" with title and body | "unclear" with
                                               note, page, source_revision, expected_head,
                                               operation_key}
  Positions and annotations must name the current revision (409 STALE_REVISION) and the private
  head (409 STALE_HEAD, an empty one too), and a page of the material (400 PAGE_OUT_OF_RANGE);
  every write moves the private head on. The supply socket's create_artifact (sim/supply_socket.py)
  makes a reading artifact with its first revision; its grant_id must be the instance's
  artifact_grant_id (GRANT_INVALID).

Album and camera:
  GET  /api/phone/album                        data.items: imported and camera pictures (newest
                                               first), then the six built-in ones (PNGs, a JPEG
                                               and a GIF); each {artifact_id, title, caption,
                                               place_name, taken_at, content_type, source}
  GET  /api/phone/album/<id>/image             the picture's bytes with its content type;
                                               "photo-blank-frame" (not listed) answers 200 with
                                               an empty body; an unknown id 404 IMAGE_NOT_FOUND
  POST /api/phone/album/images                 {caption, content_type, data, operation_key}: data
                                               is base64 of a PNG or JPEG of that type (415
                                               UNSUPPORTED_IMAGE_TYPE, 400 BAD_IMAGE_DATA, 400
                                               IMAGE_TYPE_MISMATCH); data.image
  POST /api/phone/camera                       {scene, caption, operation_key}: a small PNG of the
                                               scene after scenario.json's "camera_delay_ms";
                                               "camera_unavailable": true answers 503
                                               CAMERA_UNAVAILABLE

Ids arrive path-escaped ("a%20b") and are read unescaped; an unknown project is 404
PROJECT_NOT_FOUND. A write whose operation_key was seen before answers what it answered then.
Each family keeps its state in a file of the service's home folder (works-notes.json,
works-projects.json, works-reading.json, works-album.json and the pictures in album-images/), so
works outlive a restart of the service.
"""

import base64
import binascii
import difflib
import json
import os
import secrets
import threading
import time
from urllib.parse import parse_qs, unquote

import album_images
import world_clock
import world_works
from stand_in import Reply, json_reply, read_json_object, write_json

PROJECTS = "/api/phone/projects"


def _now():
    return world_clock.stamp(world_clock.now())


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
    """One family's state in one file, changed under one lock; writes are replayed by key. A
    family with a seed starts from it, once, when the world is the lived-in one and nothing was
    kept yet (seed() gives the state)."""

    def __init__(self, path, empty, seed=None):
        self.path = path
        self.lock = threading.Lock()
        self.seed = seed
        try:
            with open(path, encoding="utf-8") as f:
                self.state = json.load(f)
        except (OSError, ValueError):
            self.state = empty

    def seeded(self):
        """Takes the seed in when it is due; call with the lock held."""
        if self.seed is not None and not os.path.exists(self.path):
            state = self.seed()
            if state is not None:
                self.state = state
                self.save()

    def save(self):
        write_json(self.path, self.state, indent=2, mode=0o600)

    def write(self, body, change):
        """Runs change(body) -> (status, doc) once per operation key."""
        with self.lock:
            self.seeded()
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
            self.seeded()
            return _reply(build())

    def peek(self, look):
        """look(state) under the lock, after the seed."""
        with self.lock:
            self.seeded()
            return look(self.state)


class Notes(Family):
    def __init__(self, home, seed=None):
        super().__init__(os.path.join(home, "works-notes.json"), {"notes": [], "head": "rev-0", "revisions": 0}, seed)

    @staticmethod
    def lived_in():
        """The world's notes, as the lived-in world starts with them (newest first)."""
        notes = []
        for days, note in enumerate(world_works.NOTES, start=1):
            at = world_clock.stamp_ago(days * 86400)
            notes.append({"id": note["note_id"], "title": note["title"], "body": note["body"], "revision": 1,
                          "created_at": at, "updated_at": at})
        return {"notes": notes, "head": "rev-%d" % len(notes), "revisions": len(notes)}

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
    def __init__(self, home, seed=None):
        super().__init__(os.path.join(home, "works-projects.json"), {"projects": []}, seed)

    @staticmethod
    def lived_in():
        """The world's works, as the lived-in world starts with them: a version a day up to
        yesterday, the work on the desk first."""
        projects = []
        for work in world_works.WORKS:
            count = len(work["versions"])
            versions = [{"version_id": vid, "version_number": n, "content": text,
                         "created_at": world_clock.stamp_ago((count - n + 1) * 86400)}
                        for n, (vid, text) in enumerate(work["versions"], start=1)]
            projects.append({"id": work["artifact_id"], "title": work["title"], "lifecycle": "ACTIVE",
                             "revision": count, "versions": versions, "updated_at": versions[-1]["created_at"]})
        return {"projects": projects}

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
        projects = [self.summary(p) for p in self.state["projects"]]
        return 200, {"ok": True, "data": {"projects": projects, "items": projects}}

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
        project = self.peek(lambda state: self.find(parts[0]))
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


PAGE_BREAK = "%%PAGE%%"


def split_pages(content):
    """The text's pages: split at lines that hold only "%%PAGE%%", each page without the blank
    lines around it; at least one page."""
    pages, lines = [], []
    for line in content.split("\n"):
        if line.strip() == PAGE_BREAK:
            pages.append("\n".join(lines).strip("\n"))
            lines = []
        else:
            lines.append(line)
    pages.append("\n".join(lines).strip("\n"))
    return pages


def _whole_number(value):
    return value if isinstance(value, int) and not isinstance(value, bool) else None


class Reading(Family):
    """Reading artifacts, their revisions, bookmark and annotations; one of them is bound."""

    def __init__(self, home):
        super().__init__(os.path.join(home, "works-reading.json"), {"artifacts": {}})
        self.home = home
        # The real service reads its binding when it starts, and only then.
        self.bound_id = read_json_object(self.instance_path()).get("reading_artifact_id") or ""

    def instance_path(self):
        return os.path.join(self.home, "instance.json")

    def bound(self):
        """The bound artifact, or the refusal to answer when there is none."""
        if not self.bound_id:
            return None, _refuse(409, "READING_UNBOUND", "no reading material is bound to this instance")
        artifact = self.state["artifacts"].get(self.bound_id)
        if artifact is None:
            return None, _refuse(404, "READING_ARTIFACT_NOT_FOUND", "the bound reading artifact does not exist")
        return artifact, None

    @staticmethod
    def head(artifact):
        return "%s:h%d" % (artifact["artifact_id"], artifact["head_seq"])

    @staticmethod
    def revision(artifact):
        return artifact["revisions"][-1]

    def move_head(self, artifact):
        artifact["head_seq"] += 1
        artifact["updated_at"] = _now()

    def add_revision(self, artifact, content):
        number = len(artifact["revisions"]) + 1
        revision = {"revision": "%s-r%d" % (artifact["artifact_id"], number), "content": content,
                    "created_at": _now()}
        artifact["revisions"].append(revision)
        self.move_head(artifact)
        return revision

    def document(self, artifact, page=None):
        revision = self.revision(artifact)
        pages = split_pages(revision["content"])
        bookmark = artifact.get("bookmark")
        if page is None:
            page = bookmark["page"] if bookmark else 1
        page = min(max(page, 1), len(pages))
        if bookmark:
            bookmark = dict(bookmark, needs_reread=bookmark["source_revision"] != revision["revision"])
        return {"available": True, "artifact_id": artifact["artifact_id"], "title": artifact["title"],
                "material": {"artifact_id": artifact["artifact_id"], "title": artifact["title"],
                             "revision_count": len(artifact["revisions"]), "current_page": page},
                "source_revision": revision["revision"], "private_head": self.head(artifact),
                "page": page, "pages": len(pages), "text": pages[page - 1], "bookmark": bookmark,
                "annotations": artifact["annotations"], "updated_at": artifact["updated_at"]}

    def read_material(self, request):
        def build():
            artifact, refused = self.bound()
            if refused:
                return refused
            wanted = parse_qs(request.query).get("page", [""])[0]
            page = int(wanted) if wanted.strip().lstrip("+-").isdigit() else None
            return 200, {"ok": True, "data": self.document(artifact, page)}
        return self.read(build)

    def import_revision(self, body):
        artifact, refused = self.bound()
        if refused:
            return refused
        content = _text(body, "content")
        if not content.strip():
            return _refuse(400, "EMPTY_CONTENT", "content is required")
        if len(content.encode("utf-8")) > 24000:
            return _refuse(413, "CONTENT_TOO_LARGE", "a material holds at most 24000 bytes")
        if _text(body, "expected_revision") != self.revision(artifact)["revision"]:
            status, doc = _refuse(409, "STALE_REVISION", "the material has a newer revision")
            doc["current_revision"] = self.revision(artifact)["revision"]
            return status, doc
        self.add_revision(artifact, content)
        return 200, {"ok": True, "status": "applied", "data": self.document(artifact, 1)}

    def checked_write(self, body):
        """The bound artifact and the page of a position or annotation, or the refusal."""
        artifact, refused = self.bound()
        if refused:
            return None, None, refused
        if _text(body, "source_revision") != self.revision(artifact)["revision"]:
            return None, None, _refuse(409, "STALE_REVISION", "the material has a newer revision")
        if _text(body, "expected_head") != self.head(artifact):
            return None, None, _refuse(409, "STALE_HEAD", "the reading changed since it was read")
        page = _whole_number(body.get("page"))
        if page is None or not 1 <= page <= len(split_pages(self.revision(artifact)["content"])):
            return None, None, _refuse(400, "PAGE_OUT_OF_RANGE", "no such page in the material")
        return artifact, page, None

    def position(self, body):
        artifact, page, refused = self.checked_write(body)
        if refused:
            return refused
        artifact["bookmark"] = {"page": page, "source_revision": self.revision(artifact)["revision"],
                                "saved_at": _now()}
        self.move_head(artifact)
        return 200, {"ok": True, "status": "applied",
                     "data": {"bookmark": artifact["bookmark"], "private_head": self.head(artifact)}}

    def annotation(self, body):
        artifact, page, refused = self.checked_write(body)
        if refused:
            return refused
        kind = _text(body, "kind")
        entry = {"annotation_id": _fresh_id("ann"), "kind": kind, "page": page,
                 "source_revision": self.revision(artifact)["revision"], "created_at": _now()}
        if kind == "note" and _text(body, "title").strip() and _text(body, "body").strip():
            entry.update(title=_text(body, "title"), body=_text(body, "body"))
        elif kind == "unclear" and _text(body, "note").strip():
            entry.update(note=_text(body, "note"))
        else:
            return _refuse(400, "BAD_ANNOTATION", "a note needs title and body, an unclear mark its note")
        artifact["annotations"].append(entry)
        self.move_head(artifact)
        return 200, {"ok": True, "status": "applied", "data": {"annotation": entry, "private_head": self.head(artifact)}}

    def summary(self):
        """The bound material as the desk tells it: {title, page, pages, unclear_count}, or None
        while nothing is bound."""
        with self.lock:
            artifact, refused = self.bound()
            if refused:
                return None
            doc = self.document(artifact)
        unclear = [a for a in artifact["annotations"] if a.get("kind") == "unclear"]
        return {"artifact_id": doc["artifact_id"], "title": doc["title"], "page": doc["page"], "pages": doc["pages"],
                "bookmark_current": bool(doc["bookmark"]) and not doc["bookmark"]["needs_reread"],
                "unclear_count": len(unclear)}

    def create_artifact(self, request):
        """The supply socket's create_artifact: a new reading artifact with its first revision."""
        with self.lock:
            key = _text(request, "operation_key")
            done = self.state.setdefault("supply_operations", {})
            if key and key in done:
                return done[key]
            grant = read_json_object(self.instance_path()).get("artifact_grant_id")
            artifact = request.get("artifact") if isinstance(request.get("artifact"), dict) else {}
            if not grant or request.get("grant_id") != grant:
                return {"status": "GRANT_INVALID", "detail": "the artifact grant is not this instance's"}
            title, content = _text(artifact, "title").strip(), _text(artifact, "content")
            if not title or not content.strip():
                return {"status": "INVALID_ARTIFACT", "detail": "an artifact needs a title and content"}
            artifact_id = _fresh_id("read")
            created = {"artifact_id": artifact_id, "title": title, "subject_id": artifact.get("subject_id"),
                       "workspace_id": artifact.get("workspace_id"), "revisions": [], "head_seq": 0,
                       "bookmark": None, "annotations": []}
            revision = self.add_revision(created, content)
            self.state["artifacts"][artifact_id] = created
            done[key or artifact_id] = answer = {"status": "OK", "artifact_id": artifact_id,
                                                "version_id": revision["revision"]}
            self.save()
            return answer


ALBUM = "/api/phone/album"
BUILT_IN_PHOTOS = [
    ({"artifact_id": "photo-seawall-dawn", "title": "海堤晨雾", "caption": "清早的海堤上起了雾",
      "place_name": "海堤步道", "taken_at": "2026-03-01T06:40:00+08:00", "content_type": "image/png"},
     album_images.sea_png("海堤晨雾")),
    ({"artifact_id": "photo-bakery-window", "title": "面包房窗上的雾气", "caption": "橱窗上一层白雾",
      "place_name": "面包房", "taken_at": "2026-03-01T08:05:00+08:00", "content_type": "image/jpeg"},
     album_images.fog_jpeg()),
    ({"artifact_id": "photo-lighthouse-dot", "title": "灯塔的一点光", "caption": "夜里只拍到一个亮点",
      "place_name": "旧灯塔", "taken_at": "2026-02-28T21:30:00+08:00", "content_type": "image/gif"},
     album_images.DOT_GIF),
    ({"artifact_id": "photo-tide-pool", "title": "退潮后的水洼", "caption": "石缝里有只小螃蟹",
      "place_name": "海堤步道", "taken_at": "2026-02-27T15:10:00+08:00", "content_type": "image/png"},
     album_images.sea_png("退潮后的水洼")),
    ({"artifact_id": "photo-market-lanterns", "title": "集市的灯笼", "caption": "傍晚一排红灯笼",
      "place_name": "街角集市", "taken_at": "2026-02-26T18:20:00+08:00", "content_type": "image/png"},
     album_images.sea_png("集市的灯笼")),
    ({"artifact_id": "photo-ferry-deck", "title": "渡轮甲板", "caption": "风很大，帽子差点飞走",
      "place_name": "码头", "taken_at": "2026-02-25T10:45:00+08:00", "content_type": "image/png"},
     album_images.sea_png("渡轮甲板")),
]
BUILT_IN_IMAGES = {item["artifact_id"]: (item, data) for item, data in BUILT_IN_PHOTOS}
PHOTOS_DAY = "2026-03-02"  # the day after the built-in pictures were taken: moved to today
BLANK_PHOTO = "photo-blank-frame"
IMAGE_SIGNATURES = {"image/png": album_images.PNG_SIGNATURE, "image/jpeg": album_images.JPEG_SIGNATURE}


class Album(Family):
    """Imported and camera pictures: the list in works-album.json, the bytes in album-images/."""

    def __init__(self, service, home):
        super().__init__(os.path.join(home, "works-album.json"), {"items": []})
        self.service = service
        self.images = os.path.join(home, "album-images")

    def listing(self):
        items = self.state["items"] + [world_clock.shift_dates(dict(item, source="built_in"), PHOTOS_DAY)
                                       for item, _ in BUILT_IN_PHOTOS]
        return 200, {"ok": True, "data": {"items": items}}

    def add(self, data, content_type, title, caption, source, extra=None):
        photo_id = _fresh_id("photo")
        os.makedirs(self.images, mode=0o700, exist_ok=True)
        with open(os.path.join(self.images, photo_id), "wb") as f:
            f.write(data)
        item = dict({"artifact_id": photo_id, "title": title, "caption": caption,
                     "place_name": self.service.world.town_name(),
                     "taken_at": _now(), "content_type": content_type, "source": source}, **(extra or {}))
        self.state["items"].insert(0, item)
        return 200, {"ok": True, "status": "applied", "data": {"image": item}}

    def import_image(self, body):
        content_type = _text(body, "content_type")
        if content_type not in IMAGE_SIGNATURES:
            return _refuse(415, "UNSUPPORTED_IMAGE_TYPE", "only PNG and JPEG pictures")
        try:
            data = base64.b64decode(_text(body, "data"), validate=True)
        except (binascii.Error, ValueError):
            return _refuse(400, "BAD_IMAGE_DATA", "data is not base64")
        if not data:
            return _refuse(400, "BAD_IMAGE_DATA", "no picture in data")
        if not data.startswith(IMAGE_SIGNATURES[content_type]):
            return _refuse(400, "IMAGE_TYPE_MISMATCH", "the picture is not a " + content_type)
        caption = _text(body, "caption")
        return self.add(data, content_type, caption or "本地导入", caption, "import")

    def take_picture(self, request):
        """The camera: refused or delayed as the scenario says (outside the album's lock), then a
        picture of the scene."""
        settings = self.service.settings()
        if settings.get("camera_unavailable"):
            return _reply(_refuse(503, "CAMERA_UNAVAILABLE", "the camera is not available"))
        time.sleep((settings.get("camera_delay_ms") or 0) / 1000)
        return self.write(request.json, self.picture)

    def picture(self, body):
        scene = _text(body, "scene").strip()
        if not scene:
            return _refuse(400, "EMPTY_SCENE", "a scene is required")
        caption = _text(body, "caption")
        return self.add(album_images.sea_png(scene), "image/png", caption or scene[:20], caption, "camera",
                        {"scene": scene})

    def image(self, request):
        parts = [unquote(p) for p in request.path[len(ALBUM) + 1:].split("/")]
        if len(parts) != 2 or parts[1] != "image":
            return _reply(_refuse(404, "ROUTE_NOT_FOUND", "not found"))
        photo_id = parts[0]
        if photo_id == BLANK_PHOTO:
            return Reply(200, b"", "image/png")
        if photo_id in BUILT_IN_IMAGES:
            item, data = BUILT_IN_IMAGES[photo_id]
            return Reply(200, data, item["content_type"])
        with self.lock:
            item = next((i for i in self.state["items"] if i["artifact_id"] == photo_id), None)
            try:
                with open(os.path.join(self.images, photo_id), "rb") as f:
                    data = f.read() if item else None
            except OSError:
                data = None
        if data is None:
            return _reply(_refuse(404, "IMAGE_NOT_FOUND", "no such picture"))
        return Reply(200, data, item["content_type"])


def bind_starter_reading(home):
    """The world's reading (sim/world_works.py) as the reading artifact of a new day root: its
    first revision, the bookmark at its page and the passages marked unclear. Returns its id."""
    reading = Reading(home)
    book = world_works.READING
    artifact = {"artifact_id": book["artifact_id"], "title": book["title"], "subject_id": "tavik",
                "workspace_id": "", "revisions": [], "head_seq": 0, "bookmark": None, "annotations": []}
    revision = reading.add_revision(artifact, world_works.reading_content())
    artifact["bookmark"] = {"page": book["bookmark_page"], "source_revision": revision["revision"], "saved_at": _now()}
    artifact["annotations"] = [
        {"annotation_id": "ann-starter-%d" % n, "kind": "unclear", "page": page, "note": note,
         "source_revision": revision["revision"], "created_at": _now()}
        for n, (page, note) in enumerate(((2, "铁盒里的信为什么一年只取两回？"), (3, "信封上的日期是谁写的？")), start=1)
    ][:book["unclear_count"]]
    reading.state["artifacts"][artifact["artifact_id"]] = artifact
    reading.save()
    return artifact["artifact_id"]


class WorksView:
    """What other modules read of the works: the desk and the workbench (service.works)."""

    def __init__(self, projects, reading):
        self.projects = projects
        self.reading = reading

    def listed(self):
        """The summaries of the works in the works pages, by id."""
        return self.projects.peek(lambda state: {p["id"]: self.projects.summary(p) for p in state["projects"]})

    def current_reading(self):
        return self.reading.summary()


def routes(service, home):
    def lived_in_only(seed):
        return lambda: seed() if service.world.lived_in() else None

    notes = Notes(home, lived_in_only(Notes.lived_in))
    projects = Projects(home, lived_in_only(Projects.lived_in))
    reading = Reading(home)
    album = Album(service, home)
    service.supply_operations["create_artifact"] = reading.create_artifact
    service.works = WorksView(projects, reading)
    return {
        ("GET", "/api/phone/notes"): lambda request: notes.read(notes.listing),
        ("POST", "/api/phone/notes"): lambda request: notes.write(request.json, notes.post),
        ("GET", PROJECTS): lambda request: projects.read(projects.listing),
        ("POST", PROJECTS): lambda request: projects.write(request.json, projects.create),
        ("GET", PROJECTS + "/"): projects.below,
        ("POST", PROJECTS + "/"): projects.below,
        ("GET", "/api/phone/reading/material"): reading.read_material,
        ("POST", "/api/phone/reading/material"): lambda request: reading.write(request.json, reading.import_revision),
        ("POST", "/api/phone/reading/positions"): lambda request: reading.write(request.json, reading.position),
        ("POST", "/api/phone/reading/annotations"): lambda request: reading.write(request.json, reading.annotation),
        ("GET", ALBUM): lambda request: album.read(album.listing),
        ("GET", ALBUM + "/"): album.image,
        ("POST", ALBUM + "/images"): lambda request: album.write(request.json, album.import_image),
        ("POST", "/api/phone/camera"): album.take_picture,
    }
