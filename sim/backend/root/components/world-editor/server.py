#!/usr/bin/python3
"""The stand-in world editor: serves its page and /api/bootstrap for one world package.

  server.py --port N --data-dir DIR [--world-package PKG]

GET "/" answers the page once it listens: the town it edits (the package's world.json and
topology.json: its name, description, places on a map and the ways between them), or the sample
draft without a package. GET /api/bootstrap answers
{"active_world_id", "draft": {"package": {"meta": {"id", "name"}}}} from the package's world.json
(--world-package, else VELKIN_EDITOR_WORLD_PACKAGE; no package: the sample draft "cafe_sample").
A scenario.json in the parent folder of DIR, re-read on each request, can change that:
  {"active_world_id": "...", "draft_id": "...", "draft_name": "..."} replace the values;
  {"bootstrap_status": 500} or {"bootstrap_text": "not json"} break the document.
Every request is appended to DIR/requests.jsonl with the editor's argv.
"""

import argparse
import html
import json
import os
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def read_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
    except (OSError, ValueError):
        return {}
    return doc if isinstance(doc, dict) else {}


def town_map(places, edges):
    """An SVG of the places (at their map positions, scaled into view) and the ways between them."""
    spots = {}
    for place in places:
        at = place.get("map") if isinstance(place.get("map"), dict) else {}
        try:
            spots[str(place.get("location_id"))] = (float(at.get("x", 0)), float(at.get("y", 0)), str(place.get("name") or ""))
        except (TypeError, ValueError):
            continue
    if not spots:
        return ""
    xs, ys = [p[0] for p in spots.values()], [p[1] for p in spots.values()]
    span_x, span_y = max(max(xs) - min(xs), 1), max(max(ys) - min(ys), 1)

    def at(point):
        return 60 + 680 * (point[0] - min(xs)) / span_x, 50 + 300 * (point[1] - min(ys)) / span_y

    parts = []
    for edge in edges:
        a, b = spots.get(str(edge.get("from"))), spots.get(str(edge.get("to")))
        if a and b:
            (x1, y1), (x2, y2) = at(a), at(b)
            parts.append(f'<line x1="{x1:.0f}" y1="{y1:.0f}" x2="{x2:.0f}" y2="{y2:.0f}" class="way"/>')
    for spot in spots.values():
        x, y = at(spot)
        parts.append(f'<circle cx="{x:.0f}" cy="{y:.0f}" r="9" class="place"/>'
                     f'<text x="{x:.0f}" y="{y + 28:.0f}" text-anchor="middle">{html.escape(spot[2])}</text>')
    return '<svg class="map" viewBox="0 0 800 400" role="img" aria-label="小镇地图">' + "".join(parts) + "</svg>"


def editor_page(package):
    """The editor's page for the package's town (the sample draft without one)."""
    world = read_json(os.path.join(package, "world.json")) if package else {}
    topology = read_json(os.path.join(package, "topology.json")) if package else {}
    name = str(world.get("name") or "咖啡馆样例")
    places = [p for p in topology.get("locations") or [] if isinstance(p, dict)]
    edges = [e for e in topology.get("edges") or [] if isinstance(e, dict)]
    rows = "".join(f'<li data-place="{html.escape(str(p.get("location_id") or ""))}">{html.escape(str(p.get("name") or ""))}'
                   f'<span>{html.escape(str(p.get("kind") or ""))}</span></li>' for p in places)
    return ("<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>世界编辑器 · " + html.escape(name)
            + "</title><style>"
            "body{margin:0;font:14px/1.5 sans-serif;background:#f4f1ea;color:#2b2a27}"
            "header{padding:12px 18px;background:#2f3b45;color:#f4f1ea}h1{margin:0;font-size:18px}"
            "main{display:flex;gap:16px;padding:16px}.map{flex:1;background:#fff;border-radius:10px}"
            ".way{stroke:#b9ad95;stroke-width:4}.place{fill:#5d8fb8}text{font-size:15px;fill:#2b2a27}"
            "ul{margin:0;padding:0;list-style:none;min-width:180px}li{padding:6px 10px;margin-bottom:6px;background:#fff;border-radius:8px}"
            "li span{margin-left:8px;color:#8a8271;font-size:12px}"
            "</style></head><body><header><h1 id=\"worldName\">" + html.escape(name) + "</h1><div>"
            + html.escape(str(world.get("description") or "世界编辑器（样例草稿）")) + "</div></header><main>"
            + town_map(places, edges) + "<ul id=\"places\">" + rows + "</ul></main></body></html>")


def main(argv):
    parser = argparse.ArgumentParser(prog="world-editor")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--world-package")
    args = parser.parse_args(argv)
    package = args.world_package or os.environ.get("VELKIN_EDITOR_WORLD_PACKAGE", "")
    scenario_path = os.path.join(os.path.dirname(os.path.abspath(args.data_dir)), "scenario.json")

    def bootstrap():
        world = read_json(os.path.join(package, "world.json")) if package else {}
        world_id = str(world.get("world_id") or world.get("id") or "")
        doc = {"active_world_id": world_id or "cafe_sample",
               "draft": {"package": {"meta": {"id": world_id or "cafe_sample",
                                               "name": str(world.get("name") or "咖啡馆样例")}}}}
        scenario = read_json(scenario_path)
        if "active_world_id" in scenario:
            doc["active_world_id"] = scenario["active_world_id"]
        meta = doc["draft"]["package"]["meta"]
        if "draft_id" in scenario:
            meta["id"] = scenario["draft_id"]
        if "draft_name" in scenario:
            meta["name"] = scenario["draft_name"]
        return scenario, doc

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *_):
            pass

        def reply(self, status, body, kind):
            data = body.encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            try:
                with open(os.path.join(args.data_dir, "requests.jsonl"), "a", encoding="utf-8") as f:
                    f.write(json.dumps({"path": self.path, "package": package}) + "\n")
            except OSError:
                pass
            if self.path == "/":
                return self.reply(200, editor_page(package), "text/html; charset=utf-8")
            if self.path == "/api/bootstrap":
                scenario, doc = bootstrap()
                if "bootstrap_text" in scenario:
                    return self.reply(200, str(scenario["bootstrap_text"]), "application/json")
                status = int(scenario.get("bootstrap_status") or 200)
                return self.reply(status, json.dumps(doc, ensure_ascii=False), "application/json")
            self.reply(404, "{}", "application/json")

    os.makedirs(args.data_dir, exist_ok=True)
    ThreadingHTTPServer(("127.0.0.1", args.port), Handler).serve_forever()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
