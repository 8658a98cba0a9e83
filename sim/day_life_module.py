"""The stand-in of the backend's day-life module (components/life/scripts/day_life.py in a
laid-out root): the backend's own programs reach the day service's supply socket through it.

  supply_call(socket_path, operation, fields, timeout=10)
      one exchange with the supply socket (sim/supply_socket.py): sends {"operation": operation,
      **fields} as one JSON line and returns the answer object; raises when there is no socket,
      it does not answer within the timeout, or the answer is not one JSON object
"""

import json
import socket


def supply_call(socket_path, operation, fields, timeout=10.0):
    if not socket_path:
        raise RuntimeError("no supply socket configured")
    request = dict(fields, operation=operation)
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(timeout)
        s.connect(socket_path)
        s.sendall(json.dumps(request, ensure_ascii=False).encode("utf-8") + b"\n")
        data = b""
        while not data.endswith(b"\n"):
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    answer = json.loads(data.decode("utf-8"))
    if not isinstance(answer, dict):
        raise RuntimeError("the supply socket answered something other than one JSON object")
    return answer
