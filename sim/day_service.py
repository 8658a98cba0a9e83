#!/usr/bin/python3
"""The stand-in day service: the phone API under /api/phone/ as the desktop relies on it, plus the
init/start/stop commands of the day-service script (the backend root's scripts/velkin_day.py
hands its arguments to this file).

  day_service.py serve --dir STATE_DIR [--port N] [--root DAY_ROOT]
  day_service.py init  --root DAY_ROOT [--world-package NAME] [--json] ...
  day_service.py start --root DAY_ROOT --port N [--ambient-events] [--json] ...
  day_service.py stop  --root DAY_ROOT

Writes (POST) must carry Origin "http://127.0.0.1:<port>" and the current X-CSRF-Token, as the
real service demands; the token is scenario.json's "csrf_token" when set (change it to act out a
restart), else one random token per process. New phone paths go into make_routes.

scenario.json settings besides the rules of every stand-in service:
  "pending_messages": the companion's phone mailbox as GET /api/phone/autonomy/rhythm lists it
      (data.reply_rhythm.pending_messages), entries as the real service gives them ({"msg_id",
      "status", "urgent", "preview_text", ...}); POST action "clear_delivered_messages" with
      "msg_ids" takes the named entries out for the rest of the process (404 MSG_NOT_FOUND when
      none of them is pending).
"""

import argparse
import json
import os
import secrets
import signal
import socket
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stand_in import Service, die, json_reply, serve  # noqa: E402

PROCESS_TOKEN = secrets.token_hex(16)


def current_token(service):
    token = service.settings().get("csrf_token")
    return token if isinstance(token, str) and token else PROCESS_TOKEN


def refusal(status, code, reason):
    return json_reply({"ok": False, "reason": reason, "reason_code": code}, status)


def make_gate(service):
    def gate(request):
        if request.method != "POST":
            return None
        if request.headers.get("origin") != "http://127.0.0.1:%d" % request.port:
            return refusal(403, "ORIGIN_NOT_ALLOWED", "origin not allowed")
        token = request.headers.get("x-csrf-token", "")
        if not token:
            return refusal(403, "CSRF_TOKEN_MISSING", "csrf token missing")
        if token != current_token(service):
            return refusal(403, "CSRF_TOKEN_STALE", "csrf token stale")
        if not request.headers.get("content-type", "").startswith("application/json"):
            return refusal(415, "UNSUPPORTED_MEDIA_TYPE", "json body required")
        if not isinstance(request.json, dict):
            return refusal(400, "BAD_JSON", "body must be one JSON object")
        return None
    return gate


def message_id(entry):
    return entry.get("msg_id") or entry.get("id") or ""


def make_routes(service):
    def state(request):
        return json_reply({"ok": True, "service": "day", "csrf_token": current_token(service),
                           "server_time_ms": int(time.time() * 1000)})

    def reunion_capture(request):
        if request.json.get("action") != "capture":
            return refusal(400, "UNKNOWN_ACTION", "unknown action")
        return json_reply({"ok": True, "status": "captured", "path": request.path,
                           "captured_at_ms": int(time.time() * 1000)})

    def tension(request):
        if request.json.get("action") != "partner_arrive":
            return refusal(400, "UNKNOWN_ACTION", "unknown action")
        return json_reply({"ok": True, "action": "partner_arrive",
                           "partner_urgent": request.json.get("partner_urgent") is True})

    def pending_messages():
        entries = service.settings().get("pending_messages") or []
        return [e for e in entries if isinstance(e, dict) and message_id(e) not in service.cleared]

    def rhythm(request):
        return json_reply({"ok": True, "data": {"reply_rhythm": {"pending_messages": pending_messages()}}})

    def rhythm_action(request):
        if request.json.get("action") != "clear_delivered_messages":
            return refusal(400, "UNKNOWN_ACTION", "unknown action")
        ids = request.json.get("msg_ids")
        if not isinstance(ids, list) or not all(isinstance(i, str) for i in ids):
            return refusal(400, "BAD_REQUEST", "msg_ids must be a list of ids")
        pending = {message_id(e) for e in pending_messages()}
        found = [i for i in ids if i in pending]
        if not found:
            return refusal(404, "MSG_NOT_FOUND", "no such pending message")
        service.cleared.update(found)
        return json_reply({"ok": True, "cleared": found})

    def character_pack(request):
        # The desktop's notice of a new name and pronoun; tests script refusals with rules.
        action = request.json.get("action")
        if action not in ("update_identity", "update_pack"):
            return refusal(400, "UNKNOWN_ACTION", "unknown action")
        return json_reply({"ok": True, "action": action})

    def autonomy_rhythm(request):
        # The desktop's notice that the conversation changed (a new or switched chat session).
        action = request.json.get("action")
        if action != "clear_session_threads":
            return refusal(400, "UNKNOWN_ACTION", "unknown action")
        return json_reply({"ok": True, "action": action})

    def echo(request):
        return json_reply({"ok": True, "method": request.method, "path": request.path,
                           "query": request.query, "headers": request.headers, "body": request.json})

    return {
        ("GET", "/api/phone/state"): state,
        ("POST", "/api/phone/reunion"): reunion_capture,
        ("POST", "/api/phone/home/reunion-anchor"): reunion_capture,
        ("POST", "/api/phone/emotion/tension"): tension,
        ("GET", "/api/phone/autonomy/rhythm"): rhythm,
        ("POST", "/api/phone/autonomy/rhythm"): rhythm_action,
        ("POST", "/api/phone/character/pack"): character_pack,
        ("POST", "/api/phone/autonomy/rhythm"): autonomy_rhythm,
        ("GET", "/api/phone/echo"): echo,
        ("POST", "/api/phone/echo"): echo,
    }


# ---- the day-service script's commands ----

def instance_path(root):
    return os.path.join(root, "instance.json")


def run_state_path(root):
    return os.path.join(root, "run", "velkin-day.json")


def write_json(path, doc):
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=2)
    os.replace(path + ".tmp", path)


def cmd_init(args):
    root = os.path.abspath(args.root)
    package = args.world_package or "wuting"
    write_json(instance_path(root), {
        "root": root,
        "subject": "tavik",
        "artifact_grant_id": "grant-stand-in",
        "profile_home": root,
        "supply_socket": os.path.join(root, "run", "supply.sock"),
        "world_body_socket": os.path.join(root, "run", "world-body.sock"),
        "world_id": package,
        "world_package": package,
        "world_package_dir": os.path.join(root, "worlds", package),
    })
    print(json.dumps({"ok": True, "root": root}))
    return 0


def bind_instance_sockets(root):
    """Opens the instance's two local sockets, so that their files exist while serving."""
    try:
        with open(instance_path(root), encoding="utf-8") as f:
            instance = json.load(f)
    except (OSError, ValueError):
        return []
    held = []
    for key in ("supply_socket", "world_body_socket"):
        path = instance.get(key)
        if not path:
            continue
        try:
            os.unlink(path)
        except FileNotFoundError:
            pass
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.bind(path)
        held.append((s, path))
    return held


def cmd_serve(args):
    service = Service(os.path.abspath(args.dir), {}, None)
    service.cleared = set()  # mailbox messages cleared so far
    service.routes = make_routes(service)
    service.gate = make_gate(service)
    held = bind_instance_sockets(os.path.abspath(args.root)) if args.root else []
    try:
        return serve(service, args.port)
    finally:
        for s, path in held:
            s.close()
            try:
                os.unlink(path)
            except OSError:
                pass


def cmd_start(args):
    root = os.path.abspath(args.root)
    state_dir = os.path.join(root, "sim")
    os.makedirs(os.path.join(root, "run"), mode=0o700, exist_ok=True)
    os.makedirs(state_dir, mode=0o700, exist_ok=True)
    port_file = os.path.join(state_dir, "port")
    if os.path.exists(port_file):
        os.unlink(port_file)
    with open(os.path.join(root, "run", "day-service.log"), "ab") as log:
        child = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "serve", "--dir", state_dir,
             "--port", str(args.port), "--root", root],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
    deadline = time.monotonic() + 10
    while not os.path.exists(port_file):
        if child.poll() is not None or time.monotonic() > deadline:
            print(json.dumps({"ok": False, "error": "day service did not start on port %d" % args.port}))
            return 1
        time.sleep(0.05)
    write_json(run_state_path(root), {"pid": child.pid, "port": args.port,
                                      "ambient_events": bool(args.ambient_events)})
    print(json.dumps({"ok": True, "pid": child.pid, "port": args.port}))
    return 0


def cmd_stop(args):
    root = os.path.abspath(args.root)
    try:
        with open(run_state_path(root), encoding="utf-8") as f:
            pid = int(json.load(f).get("pid") or 0)
    except (OSError, ValueError):
        pid = 0
    if pid > 0:
        try:
            os.kill(pid, signal.SIGTERM)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                os.kill(pid, 0)
                time.sleep(0.05)
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    try:
        os.unlink(run_state_path(root))
    except FileNotFoundError:
        pass
    print(json.dumps({"ok": True}))
    return 0


def main(argv):
    parser = argparse.ArgumentParser(prog="velkin_day")
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("serve")
    p.add_argument("--dir", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--root")
    for name in ("init", "start", "stop"):
        p = sub.add_parser(name)
        p.add_argument("--root", required=True)
        p.add_argument("--port", type=int, default=0)
        p.add_argument("--world-package")
        for flag in ("--json", "--lived-needs", "--room-living", "--world-actions", "--ambient-events"):
            p.add_argument(flag, action="store_true")
    args = parser.parse_args(argv)
    if args.command == "start" and args.port <= 0:
        die("start: --port must be a positive port")
    return {"serve": cmd_serve, "init": cmd_init, "start": cmd_start, "stop": cmd_stop}[args.command](args)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
