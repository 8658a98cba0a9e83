#!/usr/bin/python3
"""The stand-in release-download endpoint: a folder served over loopback HTTP.

  release_server.py serve --dir STATE --root FOLDER [--port N]

GET of /a/b answers the file FOLDER/a/b (application/octet-stream), 404 for anything
else: a missing file, a folder, a path that leaves FOLDER. Like every stand-in service
(sim/stand_in.py) it journals each request in STATE/journal.jsonl and takes rules from
STATE/scenario.json, e.g. {"rules": [{"path_prefix": "/releases/v0.8.0/", "status": 404}]}
makes one release "not published yet". sim/release.py builds what FOLDER holds.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stand_in import Reply, Service, json_reply, serve  # noqa: E402


def file_route(root):
    real_root = os.path.realpath(root)

    def reply(request):
        if request.method != "GET":
            return json_reply({"ok": False, "reason": "method not allowed"}, 405)
        path = os.path.realpath(os.path.join(real_root, request.path.lstrip("/")))
        if not path.startswith(real_root + os.sep) or not os.path.isfile(path):
            return json_reply({"ok": False, "reason": "not found"}, 404)
        with open(path, "rb") as f:
            body = f.read()
        return Reply(200, body, "application/octet-stream")

    return reply


def main(argv):
    parser = argparse.ArgumentParser(prog="release_server.py")
    commands = parser.add_subparsers(dest="command", required=True)
    serve_cmd = commands.add_parser("serve")
    serve_cmd.add_argument("--dir", required=True)
    serve_cmd.add_argument("--root", required=True)
    serve_cmd.add_argument("--port", type=int, default=0)
    args = parser.parse_args(argv)
    return serve(Service(args.dir, {}, fallback=file_route(args.root)), args.port)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
