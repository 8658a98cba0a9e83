#!/usr/bin/python3
"""The stand-in of the backend's toolset fix (scripts/fix_platform_world_move.py in a laid-out root).

  fix_platform_world_move.py --root ROOT --profile PROFILE --apply --json

Changes nothing; records its run in <root>/sim/calls.jsonl (as the day-service commands do in
the day root) and prints one JSON object.
"""

import argparse
import json
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import day_scenario  # noqa: E402


def main(argv):
    parser = argparse.ArgumentParser(prog="fix_platform_world_move")
    parser.add_argument("--root", required=True)
    parser.add_argument("--profile", required=True)
    parser.add_argument("--apply", action="store_true")
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args(argv)
    day_scenario.record_call(args.root, {"command": "fix_platform_world_move", "argv": argv})
    print(json.dumps({"ok": True, "changed": False, "profile": args.profile}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
