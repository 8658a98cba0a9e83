#!/usr/bin/python3
"""The stand-in of the backend's profile script (scripts/setup_profile.py of an install root).

  setup_profile.py --home PROFILE --owner NAME [--memory] [--life] [--allow-local-owner]

Writes a new profile as sim/layout does, but without the gateway key (the bootstrap's binding
step makes it): the files under sim/backend/profile, the engine's state folders and the SQLite
stores. Files already there are kept. Prints "profile ready: PROFILE".
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import backend_files  # noqa: E402


def main(argv):
    parser = argparse.ArgumentParser(prog="setup_profile.py")
    parser.add_argument("--home", required=True)
    parser.add_argument("--owner", required=True)
    parser.add_argument("--memory", action="store_true")
    parser.add_argument("--life", action="store_true")
    parser.add_argument("--allow-local-owner", action="store_true")
    args = parser.parse_args(argv)
    home = os.path.abspath(args.home)
    os.makedirs(home, mode=0o700, exist_ok=True)
    backend_files.lay_profile_files(home)
    print("profile ready: " + home)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
