#!/usr/bin/python3
"""Stand-in model provider: a small OpenAI-compatible endpoint for the model test.

  sim/model_provider.py serve --dir STATE --port PORT [--host 127.0.0.1]

POST <any prefix>/chat/completions answers a completion naming the requested model
("stand-in-model" when none). Every request is journaled in STATE/journal.jsonl; scenario.json
rules (sim/stand_in.py) replace replies, e.g. {"rules":[{"path_suffix":"/chat/completions",
"status":401,"body":"bad key"}]}.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stand_in import Service, json_reply, serve  # noqa: E402


def completion(request):
    try:
        body = json.loads(request.body.decode("utf-8") or "{}")
    except ValueError:
        return json_reply({"error": {"message": "invalid JSON"}}, 400)
    model = body.get("model") if isinstance(body, dict) else None
    return json_reply({
        "id": "chatcmpl-stand-in",
        "object": "chat.completion",
        "model": model or "stand-in-model",
        "choices": [{"index": 0, "message": {"role": "assistant", "content": "pong"}, "finish_reason": "stop"}],
    })


def fallback(request):
    if request.method == "POST" and request.path.endswith("/chat/completions"):
        return completion(request)
    return json_reply({"error": {"message": "not found"}}, 404)


def main(argv):
    parser = argparse.ArgumentParser(prog="model_provider")
    sub = parser.add_subparsers(dest="cmd", required=True)
    p = sub.add_parser("serve")
    p.add_argument("--dir", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--host", default="127.0.0.1")
    args = parser.parse_args(argv)
    service = Service(os.path.abspath(args.dir), {}, None, fallback)
    return serve(service, args.port, host=args.host)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
