"""Plumbing shared by the stand-in backend services (the day service and the gateway).

A stand-in service is a small HTTP/1.1 server on 127.0.0.1 with three files in its state folder:

  port            the port it listens on, written once it accepts connections
  journal.jsonl   one JSON object per request received (method, path, query, headers, body),
                  appended before the reply is sent, so a test reads exactly what arrived
  scenario.json   optional, re-read on every request: rules that replace the service's own
                  replies (see Scenario) and service settings such as "csrf_token"

A service supplies a route table {(method, path): function(request) -> Reply}, in which a path
ending in "/" takes every path below it that no longer entry takes (paths that carry ids), or a
fallback function, and a gate (function(request) -> Reply or None) that runs
before everything else, for what the real service enforces on every request (keys, CSRF,
Origin). A service can also refuse connections for a while (refuse_for) or a number of them
(refuse_next): each such connection is then closed at once, or reset, without a reply, and
counted in the state folder's "refused" file.
"""

import base64
import hashlib
import json
import os
import signal
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit


class Reply:
    """One reply, with the timing faults a scenario may ask for.

    A streamed reply (stream=Stream(...)) is sent in chunks as its parts come, instead of body.
    """

    def __init__(self, status=200, body=b"", content_type="application/json", stream=None, **timing):
        self.status = status
        self.body = body if isinstance(body, bytes) else body.encode("utf-8")
        self.content_type = content_type
        self.stream = stream
        self.delay_ms = timing.get("delay_ms", 0)          # before the reply head
        self.drop = timing.get("drop", False)              # close without any reply
        self.first_bytes = timing.get("body_first_bytes")  # body bytes sent before the pause
        self.pause_ms = timing.get("body_pause_ms", 0)     # pause after those bytes
        self.close_after_first = timing.get("body_then_close", False)
        self.gathering = None                              # a Gathering to wait for first
        self.own_reply = False                             # only the timing: the service answers


class Gathering:
    """Holds the replies of one rule until `count` requests have matched it, so that a test can
    see requests in flight at once without timing them; a reply waits at most limit_ms."""

    def __init__(self, count, limit_ms):
        self.count = count
        self.limit_s = limit_ms / 1000
        self.arrived = 0
        self.cond = threading.Condition()

    def arrive(self):
        with self.cond:
            self.arrived += 1
            self.cond.notify_all()

    def wait(self):
        with self.cond:
            self.cond.wait_for(lambda: self.arrived >= self.count, self.limit_s)


class Stream:
    """A reply body sent in parts (chunked): each part's bytes, then its pause. It ends with
    "done" (the closing chunk), "close" (the connection closes without it) or "silence" (nothing
    more for silence_ms, then the connection closes)."""

    def __init__(self, parts, end="done", silence_ms=30000):
        self.parts = [(p if isinstance(p, bytes) else p.encode("utf-8"), pause) for p, pause in parts]
        self.end = end
        self.silence_ms = silence_ms

    @staticmethod
    def from_rule(doc):
        parts = []
        for part in doc.get("parts") or []:
            if "line" in part:
                data = part["line"] + "\n"
            elif "event" in part:
                data = "data: " + json.dumps(part["event"], ensure_ascii=False) + "\n\n"
            elif "fill" in part:
                data = "x" * int(part["fill"])
            else:
                data = part.get("data", "")
            parts.append((data, part.get("pause_ms", 0)))
        return Stream(parts, doc.get("end", "done"), doc.get("silence_ms", 30000))


def json_reply(doc, status=200):
    return Reply(status, json.dumps(doc, ensure_ascii=False, separators=(",", ":")))


class Request:
    def __init__(self, method, target, headers, body, port):
        parts = urlsplit(target)
        self.method = method
        self.target = target
        self.path = parts.path
        self.query = parts.query
        self.headers = {k.lower(): v for k, v in headers.items()}
        self.body = body
        self.port = port
        try:
            self.json = json.loads(body.decode("utf-8")) if body else None
        except (UnicodeDecodeError, ValueError):
            self.json = None


def _fill_body(fill):
    """A body of exactly fill["bytes"] bytes: a valid JSON object when fill["json"], else 'x's."""
    size = int(fill["bytes"])
    if not fill.get("json"):
        return b"x" * size
    head, tail = b'{"ok":true,"pad":"', b'"}'
    return head + b"x" * max(0, size - len(head) - len(tail)) + tail


class Scenario:
    """Rules from scenario.json, matched in order; the first rule that matches replies.

    A rule: {"method": "POST", "path": "/api/phone/x" | "path_prefix": "/api/phone/",
             "path_suffix": "/events" (with or without a prefix),
             "times": n (uses before the rule retires; unlimited when absent),
             "status": 200, "json": value | "text": "..." | "fill": {"bytes": n, "json": bool}
             | "stream": {"parts": [{"data": "..." | "line": "..." | "event": {...} | "fill": n,
                                     "pause_ms": n}, ...],
                          "end": "done" | "close" | "silence", "silence_ms": n},
             "content_type": "...", "delay_ms": n, "drop": true,
             "body_first_bytes": n, "body_pause_ms": n, "body_then_close": true,
             "gather": n (each reply waits until n requests have matched the rule, at most
                          "gather_limit_ms", 60000 when absent, before its delay),
             "own_reply": true (the rule sets only the timing: delay, gather; the service's
                                own route answers)}
    Use counters and gatherings start again whenever the file's content changes.
    """

    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.digest = None
        self.used = {}
        self.gatherings = {}

    def settings(self):
        try:
            with open(self.path, "rb") as f:
                raw = f.read()
            doc = json.loads(raw.decode("utf-8"))
        except (OSError, ValueError):
            return {}, b""
        return (doc if isinstance(doc, dict) else {}), raw

    def match(self, request):
        doc, raw = self.settings()
        with self.lock:
            digest = hashlib.sha256(raw).hexdigest()
            if digest != self.digest:
                self.digest, self.used, self.gatherings = digest, {}, {}
            for i, rule in enumerate(doc.get("rules") or []):
                if not self._applies(rule, request):
                    continue
                times = rule.get("times")
                if times is not None and self.used.get(i, 0) >= times:
                    continue
                self.used[i] = self.used.get(i, 0) + 1
                reply = self._reply(rule)
                reply.own_reply = bool(rule.get("own_reply"))
                if rule.get("gather"):
                    if i not in self.gatherings:
                        self.gatherings[i] = Gathering(int(rule["gather"]), rule.get("gather_limit_ms", 60000))
                    reply.gathering = self.gatherings[i]
                    reply.gathering.arrive()
                return reply
        return None

    @staticmethod
    def _applies(rule, request):
        if rule.get("method") and rule["method"] != request.method:
            return False
        if "path" in rule:
            return rule["path"] == request.path
        return (request.path.startswith(rule.get("path_prefix", ""))
                and request.path.endswith(rule.get("path_suffix", "")))

    @staticmethod
    def _reply(rule):
        status = rule.get("status", 200)
        content_type = "application/json"
        if "stream" in rule:
            return Reply(status, b"", rule.get("content_type", "text/event-stream"),
                         stream=Stream.from_rule(rule["stream"]), delay_ms=rule.get("delay_ms", 0))
        if "json" in rule:
            body = json.dumps(rule["json"], ensure_ascii=False).encode("utf-8")
        elif "fill" in rule:
            body = _fill_body(rule["fill"])
            content_type = "application/json" if rule["fill"].get("json") else "application/octet-stream"
        else:
            body = rule.get("text", "").encode("utf-8")
            content_type = "text/plain; charset=utf-8"
        timing = {k: rule[k] for k in ("delay_ms", "drop", "body_first_bytes", "body_pause_ms",
                                       "body_then_close") if k in rule}
        return Reply(status, body, rule.get("content_type", content_type), **timing)


class Journal:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.seq = 0

    def record(self, request, client_port):
        with self.lock:
            self.seq += 1
            entry = {
                "seq": self.seq,
                "method": request.method,
                "path": request.path,
                "target": request.target,
                "query": request.query,
                "headers": request.headers,
                "body": request.body.decode("utf-8", "replace"),
                "body_b64": base64.b64encode(request.body).decode("ascii"),
                "client_port": client_port,
            }
            with open(self.path, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry, ensure_ascii=False) + "\n")


class Service:
    """A stand-in service: a route table, a gate, the scenario and the journal."""

    def __init__(self, state_dir, routes, gate=None, fallback=None):
        self.state_dir = state_dir
        self.routes = routes
        self.gate = gate or (lambda request: None)
        self.fallback = fallback
        self.scenario = Scenario(os.path.join(state_dir, "scenario.json"))
        self.journal = Journal(os.path.join(state_dir, "journal.jsonl"))
        self.refuse_until = 0.0
        self.refuse_how = "close"
        self.refuse_left = 0
        self.refused = 0
        self.refuse_lock = threading.Lock()

    def settings(self):
        return self.scenario.settings()[0]

    def refuse_for(self, seconds, how="close"):
        """Connections are closed ("close") or reset ("reset") at once for the next seconds."""
        self.refuse_how = how
        self.refuse_until = time.monotonic() + seconds

    def refuse_next(self, connections, how="close"):
        """The next connections (a count) are closed or reset at once, whenever they come."""
        self.refuse_how = how
        self.refuse_left = connections

    def refusing(self):
        """Whether this new connection is refused; each refusal is counted in the state folder's
        "refused" file, so a test reads how many connections were turned away."""
        with self.refuse_lock:
            if self.refuse_left > 0:
                self.refuse_left -= 1
            elif time.monotonic() >= self.refuse_until:
                return False
            self.refused += 1
            write_json(os.path.join(self.state_dir, "refused"), self.refused)
        return True

    def route_below(self, request):
        """The route of the longest path ending in "/" that the request's path lies below."""
        below = [path for method, path in self.routes if method == request.method and path.endswith("/")
                 and request.path.startswith(path) and len(request.path) > len(path)]
        return self.routes[(request.method, max(below, key=len))] if below else None

    def reply_for(self, request):
        refused = self.gate(request)
        if refused is not None:
            return refused
        scripted = self.scenario.match(request)
        if scripted is None:
            return self.own_reply(request)
        if scripted.own_reply:
            own = self.own_reply(request)
            own.gathering, own.delay_ms = scripted.gathering, scripted.delay_ms
            return own
        return scripted

    def own_reply(self, request):
        route = self.routes.get((request.method, request.path)) or self.route_below(request)
        if route is None and self.fallback is not None:
            return self.fallback(request)
        if route is None:
            return json_reply({"ok": False, "reason": "not found", "reason_code": "ROUTE_NOT_FOUND"}, 404)
        return route(request)


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    service = None
    # As a production server answers: a reply's head and body in one send (flushed after each
    # reply and each streamed part), and no small write held back by Nagle's algorithm, which
    # with the client's delayed acknowledgements would hold every reply body back by about 40 ms.
    wbufsize = 64 * 1024
    disable_nagle_algorithm = True

    def log_message(self, format, *args):  # the journal is the record; keep stderr quiet
        pass

    def handle(self):
        if self.service.refusing():
            if self.service.refuse_how == "reset":
                # A zero linger time makes close() send a reset instead of an orderly end.
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.connection.close()
            self.close_connection = True
            return
        super().handle()

    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        request = Request(self.command, self.path, self.headers, body, self.server.server_address[1])
        self.service.journal.record(request, self.client_address[1])
        reply = self.service.reply_for(request)
        try:
            self._send(reply)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def _send(self, reply):
        if reply.gathering is not None:
            reply.gathering.wait()
        if reply.delay_ms:
            time.sleep(reply.delay_ms / 1000)
        if reply.drop:
            self.close_connection = True
            return
        if reply.stream is not None:
            self._send_stream(reply)
            return
        self.send_response(reply.status)
        if reply.content_type:
            self.send_header("Content-Type", reply.content_type)
        self.send_header("Content-Length", str(len(reply.body)))
        self.end_headers()
        if reply.first_bytes is None:
            self.wfile.write(reply.body)
            return
        self.wfile.write(reply.body[:reply.first_bytes])
        self.wfile.flush()
        time.sleep(reply.pause_ms / 1000)
        if reply.close_after_first:
            self.close_connection = True
            return
        self.wfile.write(reply.body[reply.first_bytes:])

    def _send_stream(self, reply):
        stream = reply.stream
        self.send_response(reply.status)
        self.send_header("Content-Type", reply.content_type)
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        self.wfile.flush()
        for data, pause_ms in stream.parts:
            if data:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
                self.wfile.flush()
            if pause_ms:
                time.sleep(pause_ms / 1000)
        if stream.end == "done":
            self.wfile.write(b"0\r\n\r\n")
            return
        if stream.end == "silence":
            time.sleep(stream.silence_ms / 1000)
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_RDWR)

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_OPTIONS = _handle


class _StandInServer(ThreadingHTTPServer):
    # The desktop probes the port (a connect it closes at once) before most reads: a queue longer
    # than the default five keeps a slow accept on a busy machine from dropping those connections,
    # which the probe would read as a service that is down.
    request_queue_size = 128
    daemon_threads = True


def serve(service, port, on_listening=None, host="127.0.0.1"):
    """Listens on host:port (a loopback address; port 0 picks a free one), writes the port file,
    serves until SIGTERM. on_listening(server) runs once the port accepts connections."""
    os.makedirs(service.state_dir, exist_ok=True)
    handler = type("Handler", (_Handler,), {"service": service})
    server = _StandInServer((host, port), handler)
    port_file = os.path.join(service.state_dir, "port")
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)

    def stop(signum, frame):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if on_listening is not None:
        on_listening(server)
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        server.server_close()
    return 0


def read_json_object(path):
    """The JSON object a file holds; {} when it is missing, unreadable or holds another value."""
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
    except (OSError, ValueError):
        return {}
    return doc if isinstance(doc, dict) else {}


def write_json(path, doc, indent=None, mode=0o666):
    """Writes doc to path whole or not at all (a temporary file of this thread, then a rename);
    the file gets the mode (before the umask). The server answers on many threads, and two of
    them may write one file at once: each writes its own temporary file, the last rename wins."""
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    tmp = "%s.%d.%d.tmp" % (path, os.getpid(), threading.get_native_id())
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=indent)
    os.replace(tmp, path)


def read_json_object(path, **defaults):
    """The object a state file holds, {} when it is missing, undecodable or no object; each
    default is set where its member is missing."""
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
    except (OSError, ValueError):
        doc = {}
    if not isinstance(doc, dict):
        doc = {}
    for key, value in defaults.items():
        doc.setdefault(key, value)
    return doc


def die(message):
    print(message, file=sys.stderr)
    sys.exit(2)
