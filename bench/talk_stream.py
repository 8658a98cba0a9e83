#!/usr/bin/python3
"""Chat-turn figures against the stand-in gateway, through a running desktop.

  talk_stream.py ORIGIN COOKIE CSRF GATEWAY_STATE GATEWAY_PORT GATEWAY_KEY

Prints the time from POST /api/talk/stream to the first relayed message.delta (median of 20
turns), and the relay's cost per frame: a reply of many deltas streamed through the desktop
against the same run's events read from the gateway directly, the difference divided by the
number of frames.
"""
import http.client
import json
import os
import statistics
import sys
import time
from urllib.parse import urlsplit


def set_scenario(state, scenario):
    path = os.path.join(state, "scenario.json")
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        json.dump(scenario, f)
    os.replace(path + ".tmp", path)


def read_frames(resp, first_delta=None):
    """Reads an event stream to its end; returns (frames, seconds to the first delta or None)."""
    frames, first, start = 0, None, time.perf_counter()
    for raw in resp:
        line = raw.strip()
        if not line.startswith(b"data:"):
            continue
        frames += 1
        if first is None and b'"message.delta"' in line:
            first = time.perf_counter() - start
    return frames, first


def desktop_turn(origin, cookie, csrf, text):
    url = urlsplit(origin)
    conn = http.client.HTTPConnection(url.hostname, url.port, timeout=120)
    body = json.dumps({"text": text}).encode()
    start = time.perf_counter()
    conn.request("POST", "/api/talk/stream", body, {
        "Host": url.netloc, "Cookie": cookie, "X-Velkin-CSRF": csrf, "Content-Type": "application/json"})
    resp = conn.getresponse()
    frames, _ = read_frames(resp)
    elapsed = time.perf_counter() - start
    conn.close()
    return frames, elapsed


def first_delta_ms(origin, cookie, csrf):
    url = urlsplit(origin)
    conn = http.client.HTTPConnection(url.hostname, url.port, timeout=120)
    start = time.perf_counter()
    conn.request("POST", "/api/talk/stream", json.dumps({"text": "在吗"}).encode(), {
        "Host": url.netloc, "Cookie": cookie, "X-Velkin-CSRF": csrf, "Content-Type": "application/json"})
    resp = conn.getresponse()
    first = None
    for raw in resp:
        if b'"message.delta"' in raw and first is None:
            first = time.perf_counter() - start
    conn.close()
    return first * 1000


def direct_turn(port, key, text):
    headers = {"Authorization": "Bearer " + key, "X-Ridiri-Session-Key": "agent:main:api_server:dm:local-owner",
               "Content-Type": "application/json"}
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    start = time.perf_counter()
    conn.request("POST", "/v1/runs", json.dumps({"input": text, "session_id": "bench", "channel_mode": ""}), headers)
    run_id = json.loads(conn.getresponse().read())["run_id"]
    conn.request("GET", "/v1/runs/%s/events" % run_id, headers=dict(headers, Accept="text/event-stream"))
    frames, _ = read_frames(conn.getresponse())
    elapsed = time.perf_counter() - start
    conn.close()
    return frames, elapsed


def main(argv):
    origin, cookie, csrf, state, port, key = argv
    port = int(port)
    set_scenario(state, {"delta_ms": 5})
    firsts = [first_delta_ms(origin, cookie, csrf) for _ in range(20)]
    print("first relayed delta after POST /api/talk/stream: median %.1f ms, best %.1f ms (20 turns)"
          % (statistics.median(firsts), min(firsts)))

    reply = "海" * 8000  # 2,000 deltas of 4 characters
    set_scenario(state, {"delta_ms": 0, "reply": reply})
    through, direct = [], []
    frames = 0
    for _ in range(5):
        frames, t = desktop_turn(origin, cookie, csrf, "讲个长故事")
        through.append(t)
        _, t = direct_turn(port, key, "讲个长故事")
        direct.append(t)
    per_frame = (statistics.median(through) - statistics.median(direct)) / max(frames, 1) * 1e6
    print("relay of %d frames: %.1f ms through the desktop, %.1f ms from the gateway directly; "
          "%.1f µs per frame (median of 5)" % (frames, statistics.median(through) * 1000,
                                              statistics.median(direct) * 1000, per_frame))
    set_scenario(state, {})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
