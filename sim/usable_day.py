#!/usr/bin/python3
"""The stand-in of the backend's living-control script (scripts/usable_day.py in a laid-out root).

  usable_day.py stop --root DAY_ROOT

Stops the day root's autonomous life: marks its living state stopped and prints one JSON object.
The "usable_stop" command of the day root's scenario (sim/day_scenario.py) makes it fail, hang,
or print something else.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import day_scenario  # noqa: E402
import phone_living  # noqa: E402


def main(argv):
    parser = argparse.ArgumentParser(prog="usable_day")
    parser.add_argument("command", choices=("stop",))
    parser.add_argument("--root", required=True)
    args = parser.parse_args(argv)
    settings = day_scenario.act_out(args.root, "usable_stop", argv)
    home = os.path.abspath(args.root)
    state = phone_living.read_state(home)
    state["status"] = "stopped"
    phone_living.write_state(home, state)
    day_scenario.reply(settings, {"ok": True, "status": "stopped", "via": "usable_day"})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
