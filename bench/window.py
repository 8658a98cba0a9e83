#!/usr/bin/python3
"""The desktop with its window, on a private display: the time from start to the page's first
paint in the window, the page's own time from the boot link to DOM interactive in the window (the
desktop logs it after the first load), and the memory of the desktop with its window open and idle.

    bench/window.py VELKIN_BINARY [RUNS] [FIGURES]

Each run starts its own Xvfb (the display number it picks itself), session bus and openbox, and
the desktop on a fresh app-data folder. First paint is taken from the display as a user would
see it: the moment the window's area, grabbed every few milliseconds, holds more than flat fills
(the web view's background before the page, the empty screen before the window). Memory is the
resident set of the desktop process and every process under it (the web view's processes),
added up, and their proportional set (shared pages divided among the processes that share them),
after the window has been open and idle for a while.

Runs with Debian's python3 and its GObject bindings (python3-gi, gir1.2-gtk-3.0).
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCREEN = (1920, 1080)
WINDOW = (1180, 830)  # the main window's size on a first start: centred on the screen
IDLE_SECONDS = 10
PAINT_LIMIT = 60.0


def start_display(work):
    """Xvfb, a session bus and openbox; the environment the desktop needs, and the children."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        display = ":" + f.readline().strip()
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                            f"--address=unix:path={work}/bus"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           text=True)
    address = bus.stdout.readline().strip()
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    env = {"DISPLAY": display, "DBUS_SESSION_BUS_ADDRESS": address, "XDG_RUNTIME_DIR": runtime, "NO_AT_BRIDGE": "1"}
    wm = subprocess.Popen(["openbox"], env={**os.environ, **env}, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    return env, [wm, bus, xvfb]


# Rows of the window's area that are grabbed: thin strips across its whole width, so that each
# grab costs the X server and this process little (grabbing the whole area every few milliseconds
# took a good share of the two cores the desktop itself was starting on).
STRIP_ROWS = (0.08, 0.2, 0.32, 0.44, 0.56, 0.68, 0.8, 0.92)
STRIP_HEIGHT = 2


def window_grabber(display):
    """A function giving the number of distinct colours in the window's area now (sampled)."""
    os.environ["DISPLAY"] = display
    import gi
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk
    Gdk.init([])
    root = Gdk.get_default_root_window()
    x, y = (SCREEN[0] - WINDOW[0]) // 2, (SCREEN[1] - WINDOW[1]) // 2

    def colours():
        seen = set()
        for row in STRIP_ROWS:
            shot = Gdk.pixbuf_get_from_window(root, x, y + int(row * WINDOW[1]), WINDOW[0], STRIP_HEIGHT)
            if shot is None:
                return 0
            pixels = shot.get_pixels()
            step = shot.get_n_channels() * 3
            seen.update(pixels[i:i + 3] for i in range(0, len(pixels) - 3, step))
        return len(seen)

    return colours


def descendants(pid):
    """pid and every process under it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def memory_kib(pid):
    """(resident, proportional, names, proportional by process) of pid and its descendants, in KiB."""
    rss = pss = 0
    names = []
    by_process = []
    for p in descendants(pid):
        try:
            own_pss = 0
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    key, value = line.split(":", 1)
                    if key == "Rss":
                        rss += int(value.split()[0])
                    elif key == "Pss":
                        own_pss += int(value.split()[0])
            with open(f"/proc/{p}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        pss += own_pss
        names.append(name)
        by_process.append((name, own_pss))
    return rss, pss, names, by_process


def logged_interactive_ms(appdata):
    """The page's time to DOM interactive that the desktop logged for its window's first load."""
    try:
        with open(os.path.join(appdata, "velkin", "desktop.log"), encoding="utf-8") as f:
            found = re.findall(r"window: 页面在打开链接后 (\d+) ms 可交互", f.read())
    except OSError:
        return None
    return float(found[0]) if found else None


def one_run(binary, env, colours, keep_for_memory):
    """One fresh start of the desktop: (ms to first paint or None, memory or None, ms to DOM
    interactive or None)."""
    work = tempfile.mkdtemp(prefix="velkin-bench-window-")
    desktop = None
    try:
        flat = colours()
        home = os.path.join(work, "home")
        os.mkdir(home)
        desktop_env = {**os.environ, **env, "LOCALAPPDATA": os.path.join(work, "appdata"), "HOME": home,
                       "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                       "XDG_DATA_HOME": os.path.join(home, ".local", "share")}
        started = time.monotonic()
        desktop = subprocess.Popen([binary], env=desktop_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        painted = None
        while time.monotonic() - started < PAINT_LIMIT and desktop.poll() is None:
            if colours() > max(flat, 2) + 6:
                painted = (time.monotonic() - started) * 1000
                break
            time.sleep(0.005)
        memory = None
        if keep_for_memory and painted is not None:
            time.sleep(IDLE_SECONDS)
            memory = memory_kib(desktop.pid)
        interactive = None
        for _ in range(100):
            interactive = logged_interactive_ms(desktop_env["LOCALAPPDATA"])
            if interactive is not None or desktop.poll() is not None:
                break
            time.sleep(0.05)
        return painted, memory, interactive
    finally:
        if desktop and desktop.poll() is None:
            desktop.send_signal(signal.SIGTERM)
            try:
                desktop.wait(15)
            except subprocess.TimeoutExpired:
                desktop.kill()
        shutil.rmtree(work, ignore_errors=True)


def main():
    binary = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    figures = sys.argv[3] if len(sys.argv) > 3 else None
    work = tempfile.mkdtemp(prefix="velkin-bench-display-")
    env, children = start_display(work)
    try:
        colours = window_grabber(env["DISPLAY"])
        paints, interactives, memory = [], [], None
        for i in range(runs):
            painted, mem, interactive = one_run(binary, env, colours, keep_for_memory=(i == runs - 1))
            if painted is None:
                print(f"the window did not paint the page within {PAINT_LIMIT:.0f} s")
                sys.exit(1)
            paints.append(painted)
            if interactive is not None:
                interactives.append(interactive)
            memory = mem or memory
        paints.sort()
        interactives.sort()
        print(f"{'start to first paint':28} median {paints[len(paints) // 2]:7.0f} ms   "
              f"({', '.join(f'{p:.0f}' for p in paints)} ms over {runs} fresh starts)")
        if interactives:
            print(f"{'boot link to interactive':28} median {interactives[len(interactives) // 2]:7.0f} ms   "
                  f"({', '.join(f'{p:.0f}' for p in interactives)} ms; the page's own timing in the window)")
        if memory:
            rss, pss, names, by_process = memory
            print(f"{'memory, window open, idle':28} resident {rss / 1024:7.1f} MiB   "
                  f"proportional {pss / 1024:7.1f} MiB   ({len(names)} processes: {', '.join(sorted(names))}; "
                  f"after {IDLE_SECONDS} s idle)")
            # Shared library pages count in full only where no other process maps them, so the
            # split shows whose figure moved when other WebKit programs run beside the bench.
            print(f"{'  proportional by process':28} "
                  + ", ".join(f"{name} {kib / 1024:.1f}" for name, kib in sorted(by_process, key=lambda e: -e[1]))
                  + " MiB")
        sys.stdout.flush()
        if figures:
            with open(figures, "a", encoding="utf-8") as f:
                f.write(f"window_first_paint_ms\t{paints[len(paints) // 2]:.1f}\n")
                if interactives:
                    f.write(f"window_interactive_ms\t{interactives[len(interactives) // 2]:.1f}\n")
                if memory:
                    f.write(f"window_pss_mib\t{memory[1] / 1024:.1f}\n")
    finally:
        for child in children:
            child.terminate()
            child.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
