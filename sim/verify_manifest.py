#!/usr/bin/python3
"""The stand-in of the backend's manifest check (scripts/verify_manifest.py of an install root).

  verify_manifest.py [--root ROOT]

Its presence marks a root whose files are in place (the bootstrap's source step looks for it).
Run, it reads ROOT/MANIFEST.json (ROOT: the current folder by default) and prints
{"ok": true, "name": ..., "version": ...}, or {"ok": false, "error": ...} with exit status 1.
"""

import argparse
import json
import os
import sys


def main(argv):
    parser = argparse.ArgumentParser(prog="verify_manifest.py")
    parser.add_argument("--root", default=os.getcwd())
    args = parser.parse_args(argv)
    try:
        with open(os.path.join(args.root, "MANIFEST.json"), encoding="utf-8") as f:
            manifest = json.load(f)
    except (OSError, ValueError) as err:
        print(json.dumps({"ok": False, "error": str(err)}, ensure_ascii=False))
        return 1
    print(json.dumps({"ok": True, "name": manifest.get("name"), "version": manifest.get("version")}, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
