#!/usr/bin/python3
"""The headless desktop's start and idle footprint.

    bench/startup.py VELKIN_BINARY FIGURES [RUNS]

Starts the desktop without a display RUNS times (default 15), each time as a fresh process on a
fresh app-data folder (a first start: the settings are discovered and written), and times it
from the start of the process to the boot link on its standard output. The last run is then
left idle for 10 s and its resident set read (VmRSS). Prints both and appends them to FIGURES as
"key<TAB>value" lines.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

IDLE_SECONDS = 10


def one_start(binary, keep):
    work = tempfile.mkdtemp(prefix="velkin-bench-start-")
    env = {**os.environ, "DISPLAY": "", "WAYLAND_DISPLAY": "", "LOCALAPPDATA": work}
    started = time.perf_counter()
    desktop = subprocess.Popen([binary], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        line = desktop.stdout.readline()
        elapsed = (time.perf_counter() - started) * 1000
        if b"__velkin_boot" not in line:
            sys.exit("the desktop printed no boot link: %r" % line)
        rss = None
        if keep:
            time.sleep(IDLE_SECONDS)
            with open("/proc/%d/status" % desktop.pid) as f:
                rss = next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))
        return elapsed, rss
    finally:
        desktop.send_signal(signal.SIGTERM)
        try:
            desktop.wait(15)
        except subprocess.TimeoutExpired:
            desktop.kill()
        shutil.rmtree(work, ignore_errors=True)


def main(argv):
    binary, figures = argv[0], argv[1]
    runs = int(argv[2]) if len(argv) > 2 else 15
    times, rss = [], None
    for i in range(runs):
        elapsed, kept = one_start(binary, keep=(i == runs - 1))
        times.append(elapsed)
        rss = kept or rss
    median = statistics.median(times)
    print("headless start to the boot link: median %.1f ms (%s ms over %d fresh starts)"
          % (median, ", ".join("%.0f" % t for t in sorted(times)), runs))
    print("headless idle memory: resident %.1f MiB (after %d s idle)" % (rss / 1024, IDLE_SECONDS))
    with open(figures, "a", encoding="utf-8") as f:
        f.write("headless_start_ms\t%.1f\n" % median)
        f.write("headless_rss_mib\t%.1f\n" % (rss / 1024))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
