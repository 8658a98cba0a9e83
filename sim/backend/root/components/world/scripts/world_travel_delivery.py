"""The stand-in backend's travel-delivery module: where a world home keeps the companion's place
and walks, the locks around them, and the stored timestamp form. The stand-in day service and
the desktop's settling snippet both work through it.

  <home>/world-state.json    {"revision", "place_id", "area_id", "pose", "orientation", "hands"}
  <home>/travel-state.json   {"revision", "travels": [{"travel_id", "status", "from", "to",
                              "to_area", "route_duration_seconds", "started_at",
                              "expected_arrival_at"}]}
  <home>/timeline.json       the world timeline (world_timeline.WorldTimelineStore)
"""

import contextlib
import json
import os
import threading
from datetime import datetime, timezone

try:
    import fcntl
except ImportError:  # no file locking on this platform
    fcntl = None

TRAVEL_STATUS_IN_PROGRESS = "in_progress"
TRAVEL_STATUS_ARRIVED = "arrived"


def state_path(home):
    return os.path.join(home, "travel-state.json")


def world_state_path(home):
    return os.path.join(home, "world-state.json")


def timeline_path(home):
    return os.path.join(home, "timeline.json")


def _timeline_process_id(travel_id):
    return "travel:%s" % travel_id


@contextlib.contextmanager
def _file_lock(path):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path + ".lock", "a+") as f:
        if fcntl is not None:
            fcntl.flock(f.fileno(), fcntl.LOCK_EX)
        try:
            yield
        finally:
            if fcntl is not None:
                fcntl.flock(f.fileno(), fcntl.LOCK_UN)


def _world_lock(path):
    return _file_lock(path)


def _lock(path):
    return _file_lock(path)


def _load(path, env=None):
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
    except (OSError, ValueError):
        doc = {}
    return doc if isinstance(doc, dict) else {}


def _save(path, state, env=None):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    # One temporary file per thread: the day service's threads may save one state at once.
    tmp = "%s.%d.%d.tmp" % (path, os.getpid(), threading.get_native_id())
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(state, f, ensure_ascii=False, indent=2)
    os.replace(tmp, path)


def _timestamp(moment, field=None):
    return moment.astimezone(timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%fZ")


def parse_timestamp(text):
    try:
        return datetime.strptime(str(text), "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=timezone.utc)
    except ValueError:
        return None
