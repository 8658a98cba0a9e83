"""What the stand-in backend's commands and modules do, as a test scripts it for one day root.

The day service's state folder <day_root>/sim holds its scenario.json (sim/stand_in.py). Besides
the phone API's rules, two members script the commands the desktop runs inside the backend:

  "commands": {"<name>": {"delay_ms": n, "held": true, "exit": n, "output": "text", "serve": false}}
      name: "init", "start", "stop" (the day-service script) or "usable_stop" (usable_day.py).
      delay_ms: wait before anything else (a hang is a long delay); held: then wait until the
      test releases the command by creating <day_root>/sim/release-<name>; exit: end at once
      with this status, printing output (several lines, or no JSON at all) instead of the
      command's own reply; output alone replaces the reply of a command that otherwise runs;
      "serve": false makes start succeed without a service (the port never opens).
  "living": {"set_paused": {"result": value} | {"raise": "text"},
             "window": {"print": ["line", ...], "report": value, "raise": "text", "sleep_ms": n}}
      the living module's answers: set_paused returns result (null, a list...) or raises; a
      window prints its lines, sleeps, then returns report (default: a completed report) or
      raises.

A day root that a town switch moves away takes its sim/ folder with it, so the commands of a day
root that does not exist yet are scripted beside it: <parent of day_root>/day-commands.json,
{"<name>": settings as above}, read when the day root's own scenario names no such command.
init's settings also take "refuse_starter_reading": true (init given --starter-reading fails
with exit status 2 and a usage error naming the option, as an older script would).

Every call of a command or module is appended to <day_root>/sim/calls.jsonl, so a test reads
what ran, with which arguments, in which order.
"""

import json
import os
import sys
import time


def state_dir(day_root):
    return os.path.join(os.path.abspath(day_root), "sim")


def scenario(day_root):
    try:
        with open(os.path.join(state_dir(day_root), "scenario.json"), encoding="utf-8") as f:
            doc = json.load(f)
    except (OSError, ValueError):
        return {}
    return doc if isinstance(doc, dict) else {}


def beside(day_root):
    path = os.path.join(os.path.dirname(os.path.abspath(day_root)), "day-commands.json")
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
    except (OSError, ValueError):
        return {}
    return doc if isinstance(doc, dict) else {}


def section(day_root, group, name):
    value = (scenario(day_root).get(group) or {}).get(name)
    if not isinstance(value, dict) and group == "commands":
        value = beside(day_root).get(name)
    return value if isinstance(value, dict) else {}


def record_call(day_root, entry):
    folder = state_dir(day_root)
    try:
        os.makedirs(folder, mode=0o700, exist_ok=True)
        with open(os.path.join(folder, "calls.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps(dict(entry, at_ms=int(time.time() * 1000)), ensure_ascii=False) + "\n")
    except OSError:
        pass


def act_out(day_root, name, argv):
    """Records the command, waits as scripted, and ends the process when the scenario says so.
    Returns the command's settings."""
    settings = section(day_root, "commands", name)
    record_call(day_root, {"command": name, "argv": argv})
    if settings.get("refuse_starter_reading") and "--starter-reading" in argv:
        sys.stderr.write("usage: velkin_day init: error: unrecognized arguments: --starter-reading\n")
        sys.exit(2)
    delay = settings.get("delay_ms") or 0
    if delay:
        time.sleep(delay / 1000)
    if settings.get("held"):
        release = os.path.join(state_dir(day_root), "release-" + name)
        while not os.path.exists(release):
            time.sleep(0.02)
    if "exit" in settings:
        output = settings.get("output")
        if output is not None:
            print(output, flush=True)
        sys.stderr.write("%s failed (scripted)\n" % name)
        sys.exit(int(settings["exit"]))
    return settings


def reply(settings, doc):
    """Prints the command's reply: the scenario's output when it gives one, else doc as one line."""
    output = settings.get("output")
    print(output if output is not None else json.dumps(doc, ensure_ascii=False), flush=True)
