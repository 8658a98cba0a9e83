#!/usr/bin/python3
"""The stand-in release-download endpoint: a folder served over loopback HTTP.

  release_server.py serve --dir STATE --root FOLDER [--port N]

GET of /a/b answers the file FOLDER/a/b (application/octet-stream), 404 for anything
else: a missing file, a folder, a path that leaves FOLDER. The query may ask for a slower
or plainer answer, as real download servers give one:
  ?chunked=1                     no Content-Length: the file in chunks
  &part_bytes=N&pause_ms=M       chunks of N bytes (65536 by default), M ms apart Like every stand-in service
(sim/stand_in.py) it journals each request in STATE/journal.jsonl and takes rules from
STATE/scenario.json, e.g. {"rules": [{"path_prefix": "/releases/v0.8.0/", "status": 404}]}
makes one release "not published yet". sim/release.py builds what FOLDER holds.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stand_in import Reply, Service, Stream, json_reply, serve  # noqa: E402
from urllib.parse import parse_qs  # noqa: E402


def paced(body, query):
    """The body as a chunked stream when the query asks for it, else None."""
    options = {k: v[-1] for k, v in parse_qs(query).items()}
    if options.get("chunked") != "1":
        return None
    size = max(1, int(options.get("part_bytes", "65536")))
    pause = max(0, int(options.get("pause_ms", "0")))
    return Stream([(body[i:i + size], pause) for i in range(0, len(body), size)])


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
        stream = paced(body, request.query)
        if stream is not None:
            return Reply(200, b"", "application/octet-stream", stream=stream)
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
