#!/usr/bin/python3
"""The stand-in gateway: the run API under /v1/runs as the desktop relies on it.

  gateway.py gateway run [--home PROFILE]

The laid-out root's vendor/ridiri/.venv/bin/ridiri runs this file in its own process, so the
process list shows "<python> <root>/vendor/ridiri/.venv/bin/ridiri gateway run", as for the real
gateway. The profile is RIDIRI_HOME (or --home). Like the real gateway it takes its port from the
gateway.api_server block of the profile's config.yaml (0 picks a free one) and its key from the
API_SERVER_KEY line of the profile's .env, and ends before listening when there is no key.

Every request needs "Authorization: Bearer <key>"; the run paths also need
X-Ridiri-Session-Key. A run answers the deterministic reply "收到：<input>", streamed as
message.delta events and then run.completed; polling shows it "running" until its deltas are
out, then "completed" (or the scenario's final status). A run that completes is stored in the
profile's message store state.db (sim/stores.py) as the real gateway stores it, under the run's
session_id (else its session key): the user turn with the turn envelope in front, then the
reply; a poll never sees it completed before it is stored.

The state folder is <profile>/gateway-sim: port, journal.jsonl and scenario.json as for every
stand-in service (sim/stand_in.py), and launches-used, the number of launches so far. The
gateway writes <profile>/state/gateway.heartbeat ({"pid", "updated_at"}) when it starts and
every 10 s after, and prints one line per request to its standard output. Starting, it takes the
engine's life authority: the profile's tavik/state/life/state/run/life_authority.json gets its pid
and acquired_at, tavik/runtime-status.json its pid and started_at (the desktop's uptime).

scenario.json, besides the rules of every stand-in service:
  "launches": one entry consumed per launch, in order; later launches start normally:
      {"kind": "exit_before_ready", "after_ms": n, "code": 1}
      {"kind": "exit_after_ready", "after_ms": n, "code": 0}
      {"kind": "never_listen"}
      {"kind": "slow_start", "delay_ms": n}
      {"kind": "refuse", "seconds": n, "how": "close" | "reset"}   listens, but drops connections
      {"kind": "refuse", "connections": n, "how": ...}            drops the first n connections
          (each drop is counted in the state folder's "refused" file)
  "reply": the reply text of every run; "delta_ms": the pause between deltas (default 20);
  "first_delta_ms": the first delta goes out no sooner than this after the run was created
  (default 0: as soon as its events are asked for);
  "final_status": "completed" (default), "failed" or "cancelled", with "final_error".
"""

import argparse
import datetime
import json
import os
import secrets
import sys
import threading
import time

sys.dont_write_bytecode = True  # keep the source tree clean of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stand_in import Reply, Service, Stream, die, json_reply, read_json_object, serve, write_json  # noqa: E402
import stores  # noqa: E402

import yaml  # noqa: E402  (the distribution's PyYAML)

DELTA_CHARS = 4
HEARTBEAT_SECONDS = 10


def say(line):
    print("%s %s" % (datetime.datetime.now().isoformat(timespec="seconds"), line), flush=True)


def read_port(home):
    try:
        with open(os.path.join(home, "config.yaml"), encoding="utf-8") as f:
            doc = yaml.safe_load(f) or {}
        return int(((doc.get("gateway") or {}).get("api_server") or {}).get("port") or 0)
    except (OSError, ValueError, TypeError, AttributeError, yaml.YAMLError):
        return 0


def read_key(home):
    try:
        with open(os.path.join(home, ".env"), encoding="utf-8") as f:
            for line in f:
                if line.startswith("API_SERVER_KEY="):
                    key = line[len("API_SERVER_KEY="):].strip()
                    if key:
                        return key
    except OSError:
        pass
    return ""


def take_launch(state_dir, service):
    """The scenario entry of this launch (or None), counting the launch."""
    os.makedirs(state_dir, mode=0o700, exist_ok=True)
    counter = os.path.join(state_dir, "launches-used")
    try:
        with open(counter, encoding="utf-8") as f:
            used = int(f.read().strip() or 0)
    except (OSError, ValueError):
        used = 0
    with open(counter + ".tmp", "w", encoding="utf-8") as f:
        f.write(str(used + 1))
    os.replace(counter + ".tmp", counter)
    launches = service.settings().get("launches") or []
    return launches[used] if used < len(launches) else None


def keep_heartbeat(home):
    path = os.path.join(home, "state", "gateway.heartbeat")

    def beat():
        while True:
            write_json(path, {"pid": os.getpid(),
                                   "updated_at": datetime.datetime.now().astimezone().isoformat()})
            time.sleep(HEARTBEAT_SECONDS)
    threading.Thread(target=beat, daemon=True).start()


class Runs:
    """The runs of this process: what each answers when polled, streamed or stopped."""

    def __init__(self, service, home):
        self.service = service
        self.home = home
        self.lock = threading.RLock()
        self.runs = {}

    def create(self, text, session):
        settings = self.service.settings()
        reply = settings.get("reply")
        reply = reply if isinstance(reply, str) else "收到：" + text
        run = {
            "id": "run_" + secrets.token_hex(8),
            "created": time.monotonic(),
            "input": text,
            "session": session,
            "deltas": [reply[i:i + DELTA_CHARS] for i in range(0, len(reply), DELTA_CHARS)],
            "delta_ms": int(settings.get("delta_ms", 20)),
            "first_delta_ms": int(settings.get("first_delta_ms", 0)),
            "output": reply,
            "final_status": settings.get("final_status", "completed"),
            "final_error": settings.get("final_error", ""),
            "stopped": False,
            "finished": False,
        }
        with self.lock:
            self.runs[run["id"]] = run
        threading.Thread(target=self.settle, args=(run,), daemon=True).start()
        return run

    def settle(self, run):
        """Finishes the run when its deltas are out, for a client that streams and never polls."""
        while self.status(run) == "running":
            time.sleep(max(0.005, self.done_after(run) - (time.monotonic() - run["created"])))

    def get(self, run_id):
        with self.lock:
            return self.runs.get(run_id)

    @staticmethod
    def done_after(run):
        return len(run["deltas"]) * run["delta_ms"] / 1000

    def finish(self, run):
        """Ends the run once its deltas are out; a completed run goes into the message store."""
        run["finished"] = True
        if run["final_status"] != "completed":
            return
        try:
            stores.store_turn(self.home, run["session"], run["input"], run["output"])
        except Exception as e:  # the run still completes, as a gateway with a full disk would answer
            say("storing run %s failed: %s" % (run["id"], e))

    def status(self, run):
        with self.lock:
            if run["stopped"]:
                return "cancelled"
            if not run["finished"] and time.monotonic() - run["created"] >= self.done_after(run):
                self.finish(run)
            return run["final_status"] if run["finished"] else "running"

    def stop(self, run):
        with self.lock:
            if self.status(run) != "running":
                return False
            run["stopped"] = True
            return True


def make_service(home, state_dir, key):
    service = Service(state_dir, {}, None)
    runs = Runs(service, home)

    def error(status, message):
        return json_reply({"error": {"message": message}}, status)

    def gate(request):
        say("%s %s" % (request.method, request.path))
        if request.headers.get("authorization") != "Bearer " + key:
            return error(401, "invalid api key")
        if request.path.startswith("/v1/runs") and not request.headers.get("x-ridiri-session-key"):
            return error(400, "missing X-Ridiri-Session-Key")
        return None

    def create(request):
        body = request.json
        if not isinstance(body, dict) or not isinstance(body.get("input"), str) or not body["input"].strip():
            return error(400, "input required")
        session = body.get("session_id")
        if not isinstance(session, str) or not session:
            session = request.headers.get("x-ridiri-session-key", "")
        run = runs.create(body["input"], session)
        return json_reply({"run_id": run["id"], "status": "running"}, 202)

    def models(request):
        return json_reply({"object": "list", "data": [{"id": "stand-in-model", "object": "model"}]})

    def state_of(run):
        status = runs.status(run)
        doc = {"run_id": run["id"], "status": status, "output": run["output"] if status != "running" else ""}
        if status == "failed":
            doc["error"] = run["final_error"]
        return doc

    def events(run):
        parts = []
        hold_ms = run["first_delta_ms"] - (time.monotonic() - run["created"]) * 1000
        if hold_ms > 0:
            parts.append((b"", hold_ms))
        for i, delta in enumerate(run["deltas"]):
            event = {"event": "message.delta", "run_id": run["id"], "delta": delta}
            parts.append(("event: message.delta\nid: %d\ndata: %s\n\n" % (i + 1, json.dumps(event, ensure_ascii=False)),
                          run["delta_ms"]))
        status = run["final_status"]
        final = {"event": "run." + status, "run_id": run["id"], "status": status, "output": run["output"]}
        if status == "failed":
            final["error"] = run["final_error"]
        parts.append(("data: %s\n\n" % json.dumps(final, ensure_ascii=False), 0))
        return Reply(200, b"", "text/event-stream", stream=Stream(parts))

    def run_paths(request):
        rest = request.path[len("/v1/runs/"):] if request.path.startswith("/v1/runs/") else None
        if rest is None:
            return error(404, "not found")
        run_id, _, action = rest.partition("/")
        run = runs.get(run_id)
        if run is None:
            return error(404, "run not found")
        if request.method == "GET" and action == "":
            return json_reply(state_of(run))
        if request.method == "GET" and action == "events":
            return events(run)
        if request.method == "POST" and action == "stop":
            if not runs.stop(run):
                return error(409, "run already finished")
            return json_reply({"run_id": run_id, "status": "cancelled"})
        return error(404, "not found")

    service.routes = {("POST", "/v1/runs"): create, ("GET", "/v1/models"): models}
    service.gate = gate
    service.fallback = run_paths
    return service


def take_life_authority(home):
    """The engine starts with the gateway: the life authority is acquired, and the runtime status
    names this process and its start, so the desktop's uptime counts from now."""
    now = datetime.datetime.now().astimezone().isoformat(timespec="seconds")
    for name, stamps in (("tavik/state/life/state/run/life_authority.json", ("acquired_at",)),
                         ("tavik/runtime-status.json", ("started_at",))):
        path = os.path.join(home, name)
        doc = read_json_object(path)
        if not doc:
            continue  # a profile without the engine's files keeps none
        doc.update({"pid": os.getpid()}, **{stamp: now for stamp in stamps})
        write_json(path, doc, indent=2, mode=0o600)


def run_gateway(home):
    key = read_key(home)
    if not key:
        die("gateway: API_SERVER_KEY is missing from %s; the api_server channel cannot start"
            % os.path.join(home, ".env"))
    state_dir = os.path.join(home, "gateway-sim")
    service = make_service(home, state_dir, key)
    launch = take_launch(state_dir, service) or {}
    kind = launch.get("kind", "")
    say("gateway starting (pid %d%s)" % (os.getpid(), ", launch " + kind if kind else ""))
    keep_heartbeat(home)
    take_life_authority(home)
    if kind == "exit_before_ready":
        time.sleep(launch.get("after_ms", 0) / 1000)
        say("gateway exiting before it listens")
        return int(launch.get("code", 1))
    if kind == "never_listen":
        while True:
            time.sleep(3600)
    if kind == "slow_start":
        time.sleep(launch.get("delay_ms", 0) / 1000)
    if kind == "refuse":
        if "connections" in launch:
            service.refuse_next(int(launch["connections"]), launch.get("how", "close"))
        else:
            service.refuse_for(float(launch.get("seconds", 1)), launch.get("how", "close"))

    def on_listening(server):
        say("gateway listening on 127.0.0.1:%d" % server.server_address[1])
        if kind == "exit_after_ready":
            def leave():
                time.sleep(launch.get("after_ms", 0) / 1000)
                say("gateway exiting")
                sys.stdout.flush()
                os._exit(int(launch.get("code", 0)))
            threading.Thread(target=leave, daemon=True).start()

    return serve(service, read_port(home), on_listening)


def main(argv):
    parser = argparse.ArgumentParser(prog="ridiri")
    parser.add_argument("command", choices=["gateway"])
    parser.add_argument("action", choices=["run"])
    parser.add_argument("--home", default=os.environ.get("RIDIRI_HOME", ""))
    args = parser.parse_args(argv)
    if not args.home:
        die("gateway: RIDIRI_HOME is not set")
    return run_gateway(os.path.abspath(args.home))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
