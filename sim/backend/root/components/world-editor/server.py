#!/usr/bin/python3
"""The stand-in world editor: serves its page and /api/bootstrap for one world package.

  server.py --port N --data-dir DIR [--world-package PKG]

GET "/" answers the page once it listens; GET /api/bootstrap answers
{"active_world_id", "draft": {"package": {"meta": {"id", "name"}}}} from the package's world.json
(--world-package, else VELKIN_EDITOR_WORLD_PACKAGE; no package: the sample draft "cafe_sample").
A scenario.json in the parent folder of DIR, re-read on each request, can change that:
  {"active_world_id": "...", "draft_id": "...", "draft_name": "..."} replace the values;
  {"bootstrap_status": 500} or {"bootstrap_text": "not json"} break the document.
Every request is appended to DIR/requests.jsonl with the editor's argv.
"""

import argparse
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
                return self.reply(200, "<!doctype html><title>world editor</title>", "text/html; charset=utf-8")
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
