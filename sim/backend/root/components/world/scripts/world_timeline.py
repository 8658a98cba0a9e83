"""The stand-in backend's world timeline: one JSON document {"revision", "processes": [...]}
kept in one file. A save must name the revision it creates: the stored revision plus one."""

import json
import os
import threading


class RevisionConflict(Exception):
    pass


class WorldTimelineStore:
    def __init__(self, path):
        self.path = path

    def load(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                doc = json.load(f)
        except (OSError, ValueError):
            doc = {}
        if not isinstance(doc, dict):
            doc = {}
        doc.setdefault("revision", 0)
        doc.setdefault("processes", [])
        return doc

    def save(self, doc, expected_revision):
        stored = int(self.load().get("revision") or 0)
        if int(expected_revision) != stored + 1:
            raise RevisionConflict("expected revision %s, stored %d" % (expected_revision, stored))
        doc = dict(doc)
        doc["revision"] = int(expected_revision)
        os.makedirs(os.path.dirname(self.path) or ".", exist_ok=True)
        tmp = "%s.%d.%d.tmp" % (self.path, os.getpid(), threading.get_native_id())
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(doc, f, ensure_ascii=False, indent=2)
        os.replace(tmp, self.path)
        return doc
