"""The stand-in day service's supply socket: the local socket named by the instance's
supply_socket, on which the backend's own programs ask the day service for what only it may
make (through the day-life module's supply_call, sim/day_life_module.py).

One exchange per connection, line-delimited JSON: the client sends one request object and a line
feed, the service answers one object and a line feed and closes. A request names its
"operation"; the answer always carries "status" ("OK" when it was done) and, when refused,
"detail". Operations are the route modules' (service.supply_operations, {name: fn(request) ->
answer}):

  create_artifact  {grant_id, operation_key, artifact: {subject_id, workspace_id, title, content}}
                   -> {status "OK", artifact_id, version_id}   (sim/phone_works.py)
  issue_grant      {grant: {subject, capability, scope, target, operation_id, use_mode, max_uses}}
                   -> {status "ALLOW", grant_id}   (sim/phone_social.py)

Every request is journaled in the state folder's supply.jsonl ({"seq", "operation", "request"}),
before it is answered. Scenario settings:
  supply_refusals  {operation: answer}: that operation is answered with the given object, e.g.
                   {"create_artifact": {"status": "GRANT_REVOKED", "detail": "grant revoked"}}
"""

import json
import os
import threading

MAX_REQUEST_BYTES = 1 << 20


def _read_line(conn):
    data = b""
    while b"\n" not in data and len(data) < MAX_REQUEST_BYTES:
        chunk = conn.recv(65536)
        if not chunk:
            break
        data += chunk
    return data.split(b"\n", 1)[0]


class SupplySocket:
    def __init__(self, service, listener):
        self.service = service
        self.listener = listener
        self.lock = threading.Lock()
        self.seq = 0

    def journal(self, request):
        with self.lock:
            self.seq += 1
            entry = {"seq": self.seq, "operation": request.get("operation"), "request": request}
            with open(os.path.join(self.service.state_dir, "supply.jsonl"), "a", encoding="utf-8") as f:
                f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def answer(self, request):
        settings = self.service.settings()
        operation = request.get("operation")
        refusals = settings.get("supply_refusals") or {}
        if isinstance(refusals, dict) and isinstance(refusals.get(operation), dict):
            return refusals[operation]
        handler = self.service.supply_operations.get(operation)
        if handler is None:
            return {"status": "UNKNOWN_OPERATION", "detail": "unknown operation %r" % (operation,)}
        return handler(request)

    def exchange(self, conn):
        with conn:
            try:
                request = json.loads(_read_line(conn).decode("utf-8"))
            except (OSError, UnicodeDecodeError, ValueError):
                request = None
            if not isinstance(request, dict):
                conn.sendall(b'{"status":"BAD_REQUEST","detail":"one JSON object per line"}\n')
                return
            self.journal(request)
            answer = json.dumps(self.answer(request), ensure_ascii=False)
            conn.sendall(answer.encode("utf-8") + b"\n")

    def serve_forever(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return  # the listener closed
            threading.Thread(target=self.exchange, args=(conn,), daemon=True).start()


def serve_in_background(service, listener):
    """Answers on an already bound socket from a thread of its own until the socket closes."""
    listener.listen(16)
    threading.Thread(target=SupplySocket(service, listener).serve_forever, daemon=True).start()
