"""The stand-in backend's files, as sim/layout lays them out and the release builder
(sim/release.py) packs them.

lay_root(root, venv=True) writes the install root: the backend's scripts (each hands its
arguments to a file of sim/), its modules (the engine's memory modules among them:
components/native/adapters/tavik_memory_bridge.py, components/native/src/memory_control_ledger.py
and episode_worker.py), the files under sim/backend/root and, with venv, the
virtual environment's interpreter and gateway command (a release carries no virtual
environment: the deps step's uv makes it). lay_profile_files(profile) writes a profile without
its gateway key: the files under sim/backend/profile (their dates moved to the days up to
yesterday), the engine's state folders and the SQLite stores of sim/stores.py.
"""

import json
import os
import sys

SIM = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source tree clean of caches
if SIM not in sys.path:
    sys.path.insert(0, SIM)
import stores  # noqa: E402
import world_clock  # noqa: E402

TEMPLATE = os.path.join(SIM, "backend")
# The distribution's own interpreter, which has PyYAML from the Debian package.
MACHINE_PYTHON = "/usr/bin/python3"

# A backend script that hands its arguments to a file of sim/.
# It names its install root (VELKIN_SIM_ROOT) to what it runs: the day service finds the profile
# through it (sim/world_state.py).
SCRIPT = """#!/usr/bin/python3
# A script of the stand-in backend.
import os, sys
os.environ["VELKIN_SIM_ROOT"] = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
os.execv(sys.executable, [sys.executable, %r] + sys.argv[1:])
"""

# The backend's scripts under <root>/scripts and the files of sim/ that serve them.
SCRIPTS = {
    "velkin_day.py": "day_service.py",
    "usable_day.py": "usable_day.py",
    "fix_platform_world_move.py": "fix_platform_world_move.py",
    "verify_manifest.py": "verify_manifest.py",
    "setup_profile.py": "setup_profile.py",
}

# A backend module served by a module of sim/ (imported without byte-code files in the tree).
MODULE = """# A module of the stand-in backend.
import sys
sys.dont_write_bytecode = True
if %r not in sys.path:
    sys.path.append(%r)
from %s import *  # noqa: E402,F401,F403
"""

PROFILE_MODEL_CONFIG = """# The profile model module of the stand-in backend.
import os

import yaml


def load_profile_model_env(profile):
    with open(os.path.join(profile, "config.yaml"), encoding="utf-8") as f:
        doc = yaml.safe_load(f) or {}
    model = (doc.get("model") or {}).get("default") or ""
    return {"env": {"VELKIN_SIM_MODEL": model, "VELKIN_SIM_EMPTY": ""}}
"""

# Runs the stand-in gateway in this very process (no exec), so that the process list shows the
# gateway's own command line: "<root>/vendor/ridiri/.venv/bin/python <this file> gateway run".
GATEWAY_COMMAND = """#!/usr/bin/python3
# The gateway command of the stand-in backend.
import runpy, sys
sys.dont_write_bytecode = True
runpy.run_path(%r, run_name="__main__")
"""


def write_new(path, text, mode=0o644):
    """Creates path with text unless it exists; the mode applies from creation on."""
    if os.path.lexists(path):
        return
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)


def copy_template(src_dir, dst_dir, mode=0o600, dated=None):
    """Copies a template folder's files that are missing; dated(relative path, text) may change a
    file's text on the way."""
    for base, _, files in os.walk(src_dir):
        for name in files:
            src = os.path.join(base, name)
            rel = os.path.relpath(src, src_dir)
            with open(src, encoding="utf-8") as f:
                text = f.read()
            write_new(os.path.join(dst_dir, rel), dated(rel, text) if dated else text, mode)


# The profile's files are written as of the eve of a day (per file, else the default); their dates
# move to the days up to yesterday when they are laid out.
PROFILE_FIXTURE_DAY = "2026-03-02"
PROFILE_FIXTURE_DAYS = {os.path.join("tavik", "future_questions.json"): "2025-05-01"}


def profile_dates_to_now(rel, text):
    day = PROFILE_FIXTURE_DAYS.get(rel, PROFILE_FIXTURE_DAY)
    if rel.endswith(".json"):
        return json.dumps(world_clock.shift_dates(json.loads(text), day), ensure_ascii=False, indent=2) + "\n"
    if rel.endswith(".jsonl"):
        return "".join(json.dumps(world_clock.shift_dates(json.loads(line), day), ensure_ascii=False) + "\n"
                       for line in text.splitlines() if line.strip())
    return text


def lay_venv(venv):
    """A virtual environment of the backend (<root>/vendor/ridiri/.venv): its interpreter (this
    machine's python3) and the gateway command."""
    python = os.path.join(venv, "bin", "python")
    os.makedirs(os.path.dirname(python), exist_ok=True)
    if not os.path.lexists(python):
        os.symlink(MACHINE_PYTHON, python)
    write_new(os.path.join(os.path.dirname(python), "ridiri"), GATEWAY_COMMAND % os.path.join(SIM, "gateway.py"), 0o755)


# The engine's memory modules (folder under components/native, module, the file of sim/ serving it).
ENGINE_MEMORY_MODULES = (("adapters", "tavik_memory_bridge", "engine_bridge"),
                         ("src", "memory_control_ledger", "engine_ledger"),
                         ("src", "episode_worker", "engine_episodes"))


def lay_root(root, venv=True):
    if venv:
        lay_venv(os.path.join(root, "vendor", "ridiri", ".venv"))
    write_new(os.path.join(root, "MANIFEST.json"), json.dumps({"name": "velkin-backend", "version": "stand-in"}))
    for script, served_by in SCRIPTS.items():
        write_new(os.path.join(root, "scripts", script), SCRIPT % os.path.join(SIM, served_by), 0o755)
    for package in ("components", os.path.join("components", "phone")):
        write_new(os.path.join(root, package, "__init__.py"), "")
    write_new(os.path.join(root, "components", "phone", "living.py"), MODULE % (SIM, SIM, "living_module"))
    write_new(os.path.join(root, "components", "life", "scripts", "profile_model_config.py"), PROFILE_MODEL_CONFIG)
    for folder, module, served_by in ENGINE_MEMORY_MODULES:
        write_new(os.path.join(root, "components", "native", folder, module + ".py"), MODULE % (SIM, SIM, served_by))
    write_new(os.path.join(root, "components", "life", "scripts", "day_life.py"), MODULE % (SIM, SIM, "day_life_module"))
    write_new(os.path.join(root, "components", "supply", "governance.py"), MODULE % (SIM, SIM, "governance_module"))
    copy_template(os.path.join(TEMPLATE, "root"), root, 0o644)


def lay_profile_files(profile):
    copy_template(os.path.join(TEMPLATE, "profile"), profile, dated=profile_dates_to_now)
    os.makedirs(os.path.join(profile, "tavik", "state", "config"), mode=0o700, exist_ok=True)
    os.makedirs(os.path.join(profile, "gateway-sim"), mode=0o700, exist_ok=True)
    stores.lay(profile)
