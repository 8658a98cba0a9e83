#!/usr/bin/python3
"""Builds the stand-in backend's releases and the stand-in uv tool's archives, as the bootstrap
script (src/lifecycle/bootstrap.sh) downloads them.

  release.py build OUT [--version V ...] [--uv-version X] [--entry normal|symlink|climb]
  release.py uv-bin DIR

`build` writes, for every version V (default v0.8.0 and v0.7.0):
  OUT/releases/V/velkin-V.zip          the install root of sim/backend_files.lay_root, without its
                                       virtual environment (the deps step's uv makes it), in one
                                       top folder velkin-V/ that also holds a hidden file
                                       .velkin-release; MANIFEST.json names V
  OUT/releases/V/velkin-V.zip.sha256   "<sha256>  velkin-V.zip"
and, for x86_64 and aarch64:
  OUT/uv/X/uv-<arch>-unknown-linux-gnu.tar.gz          uv-<arch>-unknown-linux-gnu/uv and uvx,
                                                       launchers of sim/fake_uv.py (mode 0755)
  OUT/uv/X/uv-<arch>-unknown-linux-gnu.tar.gz.sha256
It prints one JSON object: {"dir", "release_base_path": "/releases", "uv_base_path": "/uv",
"releases": {V: sha256}, "uv": {arch: sha256}, "uv_version": X}. Served by sim/release_server.py
with OUT as its folder, the bootstrap's bases are http://127.0.0.1:<port>/releases and
http://127.0.0.1:<port>/uv.

--entry symlink adds a symbolic-link entry (velkin-V/scripts/etc-link -> /etc); climb adds an
entry whose name climbs out of the root (velkin-V/../../escaped.txt).

`uv-bin` writes DIR/uv (and DIR/uvx), the same launcher, for tests that put a uv first on PATH.
"""

import argparse
import hashlib
import io
import json
import os
import shutil
import stat
import sys
import tarfile
import tempfile
import zipfile

SIM = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, SIM)
import backend_files  # noqa: E402

ARCHES = ("x86_64", "aarch64")
FIXED_TIME = (2025, 5, 1, 12, 0, 0)

UV_LAUNCHER = """#!/usr/bin/python3
# The stand-in uv tool.
import os, sys
os.execv(%r, [%r, %r] + sys.argv[1:])
"""


def uv_launcher():
    return UV_LAUNCHER % (backend_files.MACHINE_PYTHON, backend_files.MACHINE_PYTHON, os.path.join(SIM, "fake_uv.py"))


def sha256_file(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 16), b""):
            digest.update(chunk)
    return digest.hexdigest()


def write_checksum(path):
    digest = sha256_file(path)
    with open(path + ".sha256", "w", encoding="utf-8") as f:
        f.write("%s  %s\n" % (digest, os.path.basename(path)))
    return digest


def zip_entry(name, mode=0o644):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.external_attr = mode << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def build_release(out, version, entry):
    top = "velkin-%s" % version
    stage = tempfile.mkdtemp(prefix="velkin-release-")
    try:
        backend_files.lay_root(stage, venv=False)
        with open(os.path.join(stage, "MANIFEST.json"), "w", encoding="utf-8") as f:
            json.dump({"name": "velkin-backend", "version": version}, f)
        with open(os.path.join(stage, ".velkin-release"), "w", encoding="utf-8") as f:
            f.write(version + "\n")
        folder = os.path.join(out, "releases", version)
        os.makedirs(folder, exist_ok=True)
        archive = os.path.join(folder, "velkin-%s.zip" % version)
        with zipfile.ZipFile(archive, "w") as z:
            for base, dirs, files in os.walk(stage):
                dirs.sort()
                for name in sorted(files):
                    path = os.path.join(base, name)
                    rel = os.path.relpath(path, stage)
                    with open(path, "rb") as f:
                        z.writestr(zip_entry("%s/%s" % (top, rel), stat.S_IMODE(os.stat(path).st_mode)), f.read())
            if entry == "symlink":
                z.writestr(zip_entry(top + "/scripts/etc-link", stat.S_IFLNK | 0o777), "/etc")
            elif entry == "climb":
                z.writestr(zip_entry(top + "/../../escaped.txt"), "outside the root\n")
        return write_checksum(archive)
    finally:
        shutil.rmtree(stage, ignore_errors=True)


def build_uv(out, uv_version, arch):
    folder = os.path.join(out, "uv", uv_version)
    os.makedirs(folder, exist_ok=True)
    name = "uv-%s-unknown-linux-gnu" % arch
    archive = os.path.join(folder, name + ".tar.gz")
    launcher = uv_launcher().encode("utf-8")
    with tarfile.open(archive, "w:gz") as tar:
        for tool in ("uv", "uvx"):
            info = tarfile.TarInfo("%s/%s" % (name, tool))
            info.size = len(launcher)
            info.mode = 0o755
            info.mtime = 1746100800
            tar.addfile(info, io.BytesIO(launcher))
    return write_checksum(archive)


def write_uv_bin(folder):
    os.makedirs(folder, exist_ok=True)
    for tool in ("uv", "uvx"):
        path = os.path.join(folder, tool)
        with open(path, "w", encoding="utf-8") as f:
            f.write(uv_launcher())
        os.chmod(path, 0o755)


def main(argv):
    parser = argparse.ArgumentParser(prog="sim/release.py")
    commands = parser.add_subparsers(dest="command", required=True)
    build = commands.add_parser("build")
    build.add_argument("out")
    build.add_argument("--version", action="append")
    build.add_argument("--uv-version", default="0.11.6")
    build.add_argument("--entry", choices=("normal", "symlink", "climb"), default="normal")
    uv_bin = commands.add_parser("uv-bin")
    uv_bin.add_argument("dir")
    args = parser.parse_args(argv)
    if args.command == "uv-bin":
        write_uv_bin(os.path.abspath(args.dir))
        return 0
    out = os.path.abspath(args.out)
    releases = {v: build_release(out, v, args.entry) for v in (args.version or ["v0.8.0", "v0.7.0"])}
    uv = {arch: build_uv(out, args.uv_version, arch) for arch in ARCHES}
    print(json.dumps({"dir": out, "release_base_path": "/releases", "uv_base_path": "/uv", "releases": releases,
                      "uv": uv, "uv_version": args.uv_version}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
