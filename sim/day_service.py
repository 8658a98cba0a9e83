#!/usr/bin/python3
"""The stand-in day service: the phone API under /api/phone/ as the desktop relies on it, plus the
init/start/stop commands of the day-service script (the backend root's scripts/velkin_day.py
hands its arguments to this file).

  day_service.py serve --dir STATE_DIR [--port N] [--root DAY_ROOT]
  day_service.py init  --root DAY_ROOT [--world-package NAME|FOLDER] [--starter-reading] [--json] ...
                       (--starter-reading binds the world's reading, sim/world_works.py)
  day_service.py start --root DAY_ROOT --port N [--ambient-events] [--json] ...
  day_service.py stop  --root DAY_ROOT

Writes (POST) must carry Origin "http://127.0.0.1:<port>" and the current X-CSRF-Token, as the
real service demands; the token is scenario.json's "csrf_token" when set (change it to act out a
restart), else one random token per process. New phone paths go into make_routes (or a file of
their own, as sim/phone_living.py, sim/phone_world.py, sim/phone_works.py,
sim/phone_desk_keepsake.py, sim/phone_memory.py, sim/phone_trylive.py, sim/phone_neighbourhood_street.py,
sim/phone_home_body.py, sim/phone_wardrobe_outing.py, sim/phone_longterm.py, sim/phone_social.py,
sim/phone_stage.py, sim/phone_outreach.py and sim/phone_deep.py).

scenario.json settings besides the rules of every stand-in service:
  "pending_messages": the companion's phone mailbox (while the lived-in town is on and this is
      unset, sim/phone_outreach.py's two queued messages) as GET /api/phone/autonomy/rhythm lists it
      (data.reply_rhythm.pending_messages), entries as the real service gives them ({"msg_id",
      "status", "urgent", "preview_text", ...}); POST action "clear_delivered_messages" with
      "msg_ids" takes the named entries out for the rest of the process (404 MSG_NOT_FOUND when
      none of them is pending).
  "busy": true (or a number of minutes, 45 by default): POST action "evaluate_turn" defers every
      turn that is not urgent: the message joins the pending messages (status QUEUED_ON_PHONE,
      deliver_after that many minutes on, an operation_key of its own) and the turn decision
      carries delivery_mode "DEFERRED_HOURS" with msg_id, queued_at, deliver_after, delay_minutes,
      reason_code and status_line; with eight messages waiting it is refused PENDING_INBOX_FULL.
      Without it every turn is answered now, with no guidance. "record_turn_context" is taken as
      it comes.
The rhythm's GET document and its partner actions (preferences, knocks, held threads, claiming and
clearing ready messages) are sim/inner_rhythm.py's; the character pack's (presets, custom packs,
export and attestation) are sim/inner_character.py's.

Served with --root, the service answers on the instance's supply socket (sim/supply_socket.py:
one line-delimited JSON exchange per connection, journaled in supply.jsonl) and leaves the world
body socket bound but silent.

The script's start writes the companion's phone capability, {"token"}, to the day root's
run/phone-capability.json (0600), a new token each start.

The commands act as the real script does for the desktop: init writes the day root's
instance.json; start runs the service as a daemon (two forks and setsid, standard streams on the
null device and run/day-service.log, no inherited descriptor; a service of the same root that
still runs is ended first), so that neither the end of the
command's process group nor its closed pipes end the service; it prints one JSON line once the
port listens and keeps the daemon's pid in run/velkin-day.json; stop ends only the service of its
own root (the pid's command line is checked). The day root's sim/scenario.json scripts failures,
hangs and odd output of each command (sim/day_scenario.py).
"""

import argparse
import json
import os
import secrets
import signal
import socket
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import day_scenario  # noqa: E402
import inner_character  # noqa: E402
import inner_rhythm  # noqa: E402
import phone_agency  # noqa: E402
import phone_desk_keepsake  # noqa: E402
import phone_home_body  # noqa: E402
import phone_inner  # noqa: E402
import phone_deep  # noqa: E402
import phone_living  # noqa: E402
import phone_living_world  # noqa: E402
import phone_memory  # noqa: E402
import phone_social  # noqa: E402
import phone_outreach  # noqa: E402
import phone_works  # noqa: E402
import phone_traces  # noqa: E402
import phone_trylive  # noqa: E402
import phone_neighbourhood_town  # noqa: E402
import phone_neighbourhood_street  # noqa: E402
import phone_wardrobe_outing  # noqa: E402
import phone_longterm  # noqa: E402
import phone_world  # noqa: E402
import phone_stage  # noqa: E402
import supply_socket  # noqa: E402
import world_state  # noqa: E402
from day_turn_state import make_turn_state_routes, rfc3339  # noqa: E402
from stand_in import Service, die, json_reply, serve, write_json  # noqa: E402

PROCESS_TOKEN = secrets.token_hex(16)
BUSY_MINUTES = 45
BUSY_STATUS_LINE = "她在厨房揉面，手上全是面粉，暂时没看手机"


def capability_path(root):
    return os.path.join(root, "run", "phone-capability.json")


def phone_capability(root):
    """The day root's phone capability token, or None."""
    try:
        with open(capability_path(root), encoding="utf-8") as f:
            token = json.load(f).get("token")
    except (OSError, ValueError, AttributeError):
        return None
    return token if isinstance(token, str) and token else None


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


def make_routes(service, home):
    def state(request):
        return json_reply({"ok": True, "service": "day", "csrf_token": current_token(service),
                           "server_time_ms": int(time.time() * 1000)})

    rhythm_state = inner_rhythm.Rhythm()

    def busy_minutes():
        busy = service.settings().get("busy")
        if not busy:
            return 0
        return busy if isinstance(busy, int) and not isinstance(busy, bool) and busy > 0 else BUSY_MINUTES

    def evaluate_turn(body):
        # Answer now, unless the busy setting is on and the turn is not urgent: then the message
        # waits in the mailbox (listed as pending) until "clear_delivered_messages" takes it.
        minutes = busy_minutes()
        if not minutes or body.get("urgent") is True:
            return {"delivery_mode": "ANSWER_NOW"}
        if len(pending_messages()) >= inner_rhythm.MAILBOX_CAPACITY:
            return None
        now = time.time()
        text = body.get("user_text") if isinstance(body.get("user_text"), str) else ""
        msg_id = "msg-" + secrets.token_hex(6)
        entry = {"msg_id": msg_id, "status": "QUEUED_ON_PHONE", "urgent": False,
                 "user_text": text, "preview_text": text[:40], "queued_at": rfc3339(now),
                 "deliver_after": rfc3339(now + minutes * 60), "delay_minutes": minutes,
                 "reason_code": "SUBJECT_BUSY", "status_line": BUSY_STATUS_LINE,
                 "session_id": body.get("session_id"), "operation_key": "rhythm-" + msg_id}
        service.deferred.append(entry)
        return dict({k: entry[k] for k in ("msg_id", "queued_at", "deliver_after", "delay_minutes",
                                          "reason_code", "status_line")}, delivery_mode="DEFERRED_HOURS")

    def pending_messages():
        settings = service.settings()
        scripted = settings.get("pending_messages")
        if scripted is None and settings.get("v03_town") is True:
            scripted = phone_outreach.queued_messages(service.started_at)  # the demo's mailbox
        entries = (scripted or []) + service.deferred
        listed = [e for e in entries if isinstance(e, dict) and message_id(e) not in service.cleared]
        return rhythm_state.mailbox(listed)

    def rhythm_document():
        return rhythm_state.document(pending_messages(), busy_minutes())

    def rhythm(request):
        return json_reply({"ok": True, "data": rhythm_document()})

    def clear_messages(ids):
        # The chat side names the messages it answered; the partner clears what was delivered.
        pending = {message_id(e) for e in pending_messages()}
        if ids is None:
            found = rhythm_state.delivered_ids(pending_messages())
            service.cleared.update(found)
            return json_reply({"ok": True, "status": "CLEARED", "cleared": found, "data": rhythm_document()})
        if not isinstance(ids, list) or not all(isinstance(i, str) for i in ids):
            return refusal(400, "BAD_REQUEST", "msg_ids must be a list of ids")
        found = [i for i in ids if i in pending]
        if not found:
            return refusal(404, "MSG_NOT_FOUND", "no such pending message")
        service.cleared.update(found)
        return json_reply({"ok": True, "cleared": found})

    def rhythm_action(request):
        body = request.json
        action = body.get("action")
        if action in ("clear_session_threads", "record_turn_context"):
            # The desktop's notices: the conversation changed (a new or switched chat session), or
            # how the companion's last reply ended.
            return json_reply({"ok": True, "action": action})
        if action == "evaluate_turn":
            decision = evaluate_turn(body)
            if decision is None:
                return json_reply({"ok": False, "reason_code": "PENDING_INBOX_FULL"})
            return json_reply({"ok": True, "data": {"turn_decision": decision}})
        if action == "clear_delivered_messages":
            return clear_messages(body.get("msg_ids"))
        if action == "claim_ready_messages":
            claimed = rhythm_state.claim_ready(pending_messages())
            return json_reply({"ok": True, "status": "CLAIMED",
                               "data": dict(rhythm_document(), claimed_messages=claimed)})
        partner_actions = {
            "urgent_knock": lambda: rhythm_state.urgent_knock(body, pending_messages()),
            "update_preferences": lambda: rhythm_state.update_preferences(body),
            "wave_off_retracted": lambda: rhythm_state.wave_off_retracted(body),
        }
        if action not in partner_actions:
            return refusal(400, "UNKNOWN_ACTION", "unknown action")
        refused = partner_actions[action]()
        if refused:
            return json_reply(refused)
        return json_reply({"ok": True, "status": action.upper(), "data": rhythm_document()})

    # The character pack (sim/inner_character.py): scenario.json's "character_pack" replaces the
    # document GET answers, "character_pack_refusals" {action: reason_code} refuses actions; the
    # desktop's identity notices are update_identity actions like the partner's.
    character = inner_character.CharacterPack()

    def character_pack_read(request):
        scripted = service.settings().get("character_pack")
        return json_reply({"ok": True, "data": scripted if isinstance(scripted, dict) else character.document()})

    def character_pack(request):
        action = request.json.get("action")
        refusals = service.settings().get("character_pack_refusals") or {}
        if isinstance(refusals, dict) and isinstance(refusals.get(action), str):
            return json_reply({"ok": False, "reason_code": refusals[action]})
        reply = character.act(action, request.json)
        if reply is None:
            return refusal(400, "UNKNOWN_ACTION", "unknown action")
        return json_reply(reply)

    def echo(request):
        return json_reply({"ok": True, "method": request.method, "path": request.path,
                           "query": request.query, "headers": request.headers, "body": request.json})

    table = {
        ("GET", "/api/phone/state"): state,
        ("GET", "/api/phone/autonomy/rhythm"): rhythm,
        ("POST", "/api/phone/autonomy/rhythm"): rhythm_action,
        ("GET", "/api/phone/character/pack"): character_pack_read,
        ("POST", "/api/phone/character/pack"): character_pack,
        ("GET", "/api/phone/echo"): echo,
        ("POST", "/api/phone/echo"): echo,
        **make_turn_state_routes(service, refusal, lambda: phone_capability(home)),
    }
    table.update(phone_living.routes(service, home))
    table.update(phone_living_world.routes(service, home))
    table.update(phone_inner.routes())
    table.update(phone_traces.routes(service, home))
    table.update(phone_neighbourhood_town.routes(service, home))
    table.update(phone_trylive.routes(home))
    table.update(phone_neighbourhood_street.routes(service, home))
    table.update(phone_world.routes(service, home))
    table.update(phone_works.routes(service, home))
    table.update(phone_desk_keepsake.routes(service, home))
    table.update(phone_memory.routes(service, home))
    table.update(phone_agency.routes(service, home))
    table.update(phone_home_body.routes(service, home))
    table.update(phone_wardrobe_outing.routes(service, home))
    table.update(phone_longterm.routes(service, home))
    table.update(phone_social.routes(service, home))
    table.update(phone_stage.routes(service))
    table.update(phone_outreach.routes(service, home))
    table.update(phone_deep.routes(service, home))
    return table


# ---- the day-service script's commands ----

def instance_path(root):
    return os.path.join(root, "instance.json")


def run_state_path(root):
    return os.path.join(root, "run", "velkin-day.json")


def cmd_init(args, argv):
    root = os.path.abspath(args.root)
    settings = day_scenario.act_out(root, "init", argv)
    package = args.world_package or "wuting"
    world_id, package_dir = phone_world.install_world(root, package)
    instance = {
        "root": root,
        "subject": "tavik",
        "artifact_grant_id": "grant-stand-in",
        "workspace_id": "workspace-stand-in",
        "profile_home": root,
        "supply_socket": os.path.join(root, "run", "supply.sock"),
        "world_body_socket": os.path.join(root, "run", "world-body.sock"),
        "world_id": world_id,
        "world_package": package,
        "world_package_dir": package_dir,
    }
    if args.starter_reading:
        instance["reading_artifact_id"] = phone_works.bind_starter_reading(root)
        phone_world.name_reading(root, instance["reading_artifact_id"])
    write_json(instance_path(root), instance, indent=2)
    day_scenario.reply(settings, {"ok": True, "root": root})
    return 0


def bind_instance_sockets(root):
    """Opens the instance's two local sockets, so that their files exist while serving. Returns
    [(key, socket, path)]."""
    try:
        with open(instance_path(root), encoding="utf-8") as f:
            instance = json.load(f)
    except (OSError, ValueError):
        return []
    held = []
    for key in ("supply_socket", "world_body_socket"):
        path = instance.get(key) if isinstance(instance, dict) else None
        if not isinstance(path, str) or not path:
            continue
        try:
            os.unlink(path)
        except FileNotFoundError:
            pass
        try:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.bind(path)
        except OSError:
            continue
        held.append((key, s, path))
    return held


def cmd_serve(args):
    state_dir = os.path.abspath(args.dir)
    home = os.path.abspath(args.root) if args.root else state_dir
    service = Service(state_dir, {}, None)
    service.cleared = set()  # mailbox messages cleared so far
    service.deferred = []  # messages "evaluate_turn" left in the mailbox (the busy setting)
    service.started_at = time.time()  # the demo mailbox's times count from the start
    service.supply_operations = {}  # the supply socket's operations, filled by the route modules
    service.share_inbox = None  # the share inbox's entries, for GET /api/phone/shares (sim/phone_social.py)
    service.world = world_state.World(service, home)  # the one world every module reads
    service.routes = make_routes(service, home)
    service.gate = make_gate(service)
    held = bind_instance_sockets(home) if args.root else []
    for key, s, _ in held:
        if key == "supply_socket":
            supply_socket.serve_in_background(service, s)
    try:
        return serve(service, args.port)
    finally:
        for _, s, path in held:
            s.close()
            try:
                os.unlink(path)
            except OSError:
                pass


def serve_command(root, port):
    return [sys.executable, os.path.abspath(__file__), "serve", "--dir", day_scenario.state_dir(root),
            "--port", str(port), "--root", root]


def daemonize(argv, log_path):
    """Starts argv as a daemon and returns its pid: two forks with setsid between them, so it
    belongs to no process group or session of the caller; standard input from the null device,
    output and errors to the log; no other descriptor of the caller. Its pid is the one of argv,
    which replaces the second child."""
    read_end, write_end = os.pipe()
    first = os.fork()
    if first == 0:
        try:
            os.close(read_end)
            os.setsid()
            second = os.fork()
            if second != 0:
                os.write(write_end, str(second).encode())
                os._exit(0)
            os.chdir("/")
            null = os.open(os.devnull, os.O_RDONLY)
            log = os.open(log_path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
            os.dup2(null, 0)
            os.dup2(log, 1)
            os.dup2(log, 2)
            os.closerange(3, os.sysconf("SC_OPEN_MAX"))
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        pid = pipe.read().decode() or "0"
    os.waitpid(first, 0)
    return int(pid)


def cmd_start(args, argv):
    root = os.path.abspath(args.root)
    settings = day_scenario.act_out(root, "start", argv)
    state_dir = day_scenario.state_dir(root)
    os.makedirs(os.path.join(root, "run"), mode=0o700, exist_ok=True)
    os.makedirs(state_dir, mode=0o700, exist_ok=True)
    port_file = os.path.join(state_dir, "port")
    if os.path.exists(port_file):
        os.unlink(port_file)
    end_service(root)  # a start brings up a new service, also over a running one
    if settings.get("serve") is False:
        day_scenario.reply(settings, {"ok": True, "pid": 0, "port": args.port})
        return 0
    # The companion's phone capability for this run of the service (owner-only).
    write_json(capability_path(root), {"token": secrets.token_hex(24)}, mode=0o600)
    pid = daemonize(serve_command(root, args.port), os.path.join(root, "run", "day-service.log"))
    deadline = time.monotonic() + 10
    while not os.path.exists(port_file):
        if time.monotonic() > deadline or not os.path.exists("/proc/%d" % pid):
            print(json.dumps({"ok": False, "error": "day service did not start on port %d" % args.port}))
            return 1
        time.sleep(0.05)
    write_json(run_state_path(root), {"pid": pid, "port": args.port, "ambient_events": bool(args.ambient_events)}, indent=2)
    day_scenario.reply(settings, {"ok": True, "pid": pid, "port": args.port})
    return 0


def serves_root(pid, root):
    """Whether pid is this root's stand-in day service (and not a process that took its number)."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            words = f.read().decode("utf-8", "replace").split("\0")
    except OSError:
        return False
    return (any(w.endswith("day_service.py") for w in words) and "serve" in words
            and any(a == "--root" and b == root for a, b in zip(words, words[1:])))


def end_service(root):
    """Ends the root's running service, if any (TERM, then KILL after 5 s), and forgets its run."""
    try:
        with open(run_state_path(root), encoding="utf-8") as f:
            pid = int(json.load(f).get("pid") or 0)
    except (OSError, ValueError, AttributeError, TypeError):
        pid = 0
    if pid > 0 and serves_root(pid, root):
        try:
            os.kill(pid, signal.SIGTERM)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline and serves_root(pid, root):
                time.sleep(0.05)
            if serves_root(pid, root):
                os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    try:
        os.unlink(run_state_path(root))
    except FileNotFoundError:
        pass


def cmd_stop(args, argv):
    root = os.path.abspath(args.root)
    settings = day_scenario.act_out(root, "stop", argv)
    end_service(root)
    day_scenario.reply(settings, {"ok": True})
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
        for flag in ("--json", "--lived-needs", "--room-living", "--world-actions", "--ambient-events",
                     "--starter-reading"):
            p.add_argument(flag, action="store_true")
    args = parser.parse_args(argv)
    if args.command == "start" and args.port <= 0:
        die("start: --port must be a positive port")
    if args.command == "serve":
        return cmd_serve(args)
    return {"init": cmd_init, "start": cmd_start, "stop": cmd_stop}[args.command](args, argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
