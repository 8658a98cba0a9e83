#!/usr/bin/python3
"""Chat-turn figures against the stand-in gateway, through a running desktop.

  talk_stream.py ORIGIN COOKIE CSRF GATEWAY_STATE GATEWAY_PORT GATEWAY_KEY FIGURES

First delta: the stand-in gateway holds each run's first delta until 20 ms after the run was
created, as a model that starts answering at once would. The figure is the time from POST
/api/talk/stream to the first relayed message.delta (median of 30 turns, after 5 to warm up),
with the day service up, so that both before-talk gates consult it. The desktop's own share is
that time less the same turn taken straight from the gateway (POST /v1/runs, then its events,
to the first delta): the gates, the run's creation through the desktop and the relay.

Relay: a reply of 2,002 frames with no pause between deltas, through the desktop and straight
from the gateway, each timed from its first delta to its end; the difference divided by the
frames is the relay's cost per frame (median of 7).

Prints the figures and appends them to FIGURES as "key<TAB>value" lines.
"""
import http.client
import json
import os
import statistics
import sys
import time
from urllib.parse import urlsplit

FIRST_DELTA_HOLD_MS = 20
SESSION_KEY = "agent:main:api_server:dm:local-owner"


def set_scenario(state, scenario):
    path = os.path.join(state, "scenario.json")
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        json.dump(scenario, f)
    os.replace(path + ".tmp", path)


def timed_frames(resp, start):
    """Reads an event stream to its end: (frames, seconds to the first delta, seconds to the end)."""
    frames, first = 0, None
    for raw in resp:
        if not raw.startswith(b"data:"):
            continue
        frames += 1
        if first is None and b'"message.delta"' in raw:
            first = time.perf_counter() - start
    return frames, first, time.perf_counter() - start


def desktop_turn(origin, cookie, csrf, text):
    url = urlsplit(origin)
    conn = http.client.HTTPConnection(url.hostname, url.port, timeout=120)
    start = time.perf_counter()
    conn.request("POST", "/api/talk/stream", json.dumps({"text": text}).encode(), {
        "Host": url.netloc, "Cookie": cookie, "X-Velkin-CSRF": csrf, "Content-Type": "application/json"})
    result = timed_frames(conn.getresponse(), start)
    conn.close()
    return result


def direct_turn(port, key, text):
    headers = {"Authorization": "Bearer " + key, "X-Ridiri-Session-Key": SESSION_KEY,
               "Content-Type": "application/json"}
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    start = time.perf_counter()
    conn.request("POST", "/v1/runs", json.dumps({"input": text, "session_id": "bench", "channel_mode": ""}), headers)
    run_id = json.loads(conn.getresponse().read())["run_id"]
    conn.request("GET", "/v1/runs/%s/events" % run_id, headers=dict(headers, Accept="text/event-stream"))
    result = timed_frames(conn.getresponse(), start)
    conn.close()
    return result


def main(argv):
    origin, cookie, csrf, state, port, key, figures = argv
    port = int(port)

    set_scenario(state, {"delta_ms": 5, "first_delta_ms": FIRST_DELTA_HOLD_MS})
    for _ in range(5):
        desktop_turn(origin, cookie, csrf, "在吗")
        direct_turn(port, key, "在吗")
    through, direct = [], []
    for _ in range(30):
        through.append(desktop_turn(origin, cookie, csrf, "在吗")[1] * 1000)
        direct.append(direct_turn(port, key, "在吗")[1] * 1000)
    first, alone = statistics.median(through), statistics.median(direct)
    print("first relayed delta after POST /api/talk/stream: median %.1f ms, best %.1f ms (30 turns; the gateway "
          "holds it %d ms after the run is created); straight from the gateway %.1f ms; the desktop's own share "
          "%.1f ms" % (first, min(through), FIRST_DELTA_HOLD_MS, alone, first - alone))

    set_scenario(state, {"delta_ms": 0, "reply": "海" * 8000})  # 2,000 deltas of 4 characters
    through, direct = [], []
    frames = 0
    for _ in range(7):
        frames, start, end = desktop_turn(origin, cookie, csrf, "讲个长故事")
        through.append(end - start)
        _, start, end = direct_turn(port, key, "讲个长故事")
        direct.append(end - start)
    per_frame = (statistics.median(through) - statistics.median(direct)) / max(frames, 1) * 1e6
    print("relay of %d frames from the first delta to the end: %.1f ms through the desktop, %.1f ms straight "
          "from the gateway; %.1f µs per frame (median of 7)" % (
              frames, statistics.median(through) * 1000, statistics.median(direct) * 1000, per_frame))
    set_scenario(state, {})
    with open(figures, "a", encoding="utf-8") as f:
        f.write("first_delta_ms\t%.1f\n" % first)
        f.write("first_delta_own_ms\t%.1f\n" % (first - alone))
        f.write("relay_us_per_frame\t%.1f\n" % per_frame)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
