#!/usr/bin/python3
"""The stand-in uv tool, as the bootstrap script (src/lifecycle/bootstrap.sh) calls it.

  uv --version
  uv python find 3.13          prints this machine's python3
  uv python install 3.13       installs nothing
  uv sync --project P ...      lays out P/.venv as the stand-in backend's virtual environment
                               (sim/backend_files.lay_venv: the interpreter and the gateway)

VELKIN_FAKE_UV_FAIL names a command that fails instead ("python-install" or "sync"), with a
line on standard error. The release builder (sim/release.py) packs a launcher of this file as
the uv archive's `uv`; `sim/release.py uv-bin DIR` writes the same launcher as DIR/uv.
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import backend_files  # noqa: E402

VERSION = "0.11.6"


def failing(command):
    if os.environ.get("VELKIN_FAKE_UV_FAIL", "") == command:
        print("error: %s failed (stand-in scenario)" % command, file=sys.stderr)
        return True
    return False


def option(args, name):
    if name in args:
        i = args.index(name)
        if i + 1 < len(args):
            return args[i + 1]
    return None


def main(args):
    if args[:1] == ["--version"]:
        print("uv %s (stand-in)" % VERSION)
        return 0
    if args[:2] == ["python", "find"]:
        print(backend_files.MACHINE_PYTHON)
        return 0
    if args[:2] == ["python", "install"]:
        if failing("python-install"):
            return 1
        print("Installed Python %s (stand-in: %s)" % (args[2] if len(args) > 2 else "", backend_files.MACHINE_PYTHON))
        return 0
    if args[:1] == ["sync"]:
        if failing("sync"):
            return 1
        project = option(args, "--project") or "."
        backend_files.lay_venv(os.path.join(os.path.abspath(project), ".venv"))
        print("Resolved and installed the stand-in environment in %s/.venv" % project)
        return 0
    print("error: unrecognized command: %s" % " ".join(args), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
