#!/usr/bin/python3
"""The desktop's window beside the engine's floor, on a private display, in one run.

    bench/window.py VELKIN_BINARY FLOOR_BINARY [RUNS] [FIGURES] [ANCHOR_URL]

The floor (bench/engine_floor.c) is a window of the same size and web engine holding a tiny
inline page: what any program on this engine costs at least. The two are started in turns, RUNS
fresh starts each, so that both meet the same load. Measured:
- the time from start to first paint, taken from the display as a user would see it: the moment
  the window's area, grabbed every few milliseconds, holds more than flat fills (the web view's
  background before the page, the empty screen before the window);
- the memory of each after its last start has been open and idle for a while: the resident set of
  the process and every process under it (the web view's processes), added up, and their
  proportional set (shared pages divided among the processes that share them);
- the page's time from the boot link to DOM interactive in the window (the desktop logs it after
  the first load) and, with ANCHOR_URL, the same time of that page (the desktop's own markup and
  styles without its scripts, a static file) opened in the floor's window;
- the CPU time the desktop's window and all its processes use while nothing happens: on the room
  canvas, on the classic card view and minimised, each over IDLE_CPU_SECONDS; and the floor's.

Each figure is printed with the machine's load average at the time it was taken.
Runs with Debian's python3 and its GObject bindings (python3-gi, gir1.2-gtk-3.0).
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

SCREEN = (1920, 1080)
WINDOW = (1180, 830)  # the main window's size on a first start: centred on the screen
IDLE_SECONDS = 10
PAINT_LIMIT = 60.0
READY_LIMIT = 60.0
IDLE_CPU_SECONDS = 60
FLOOR_IDLE_CPU_SECONDS = 30
VIEW_SETTLE_SECONDS = 5


def load_text():
    return "load %.1f" % os.getloadavg()[0]


def start_display(work):
    """Xvfb, a session bus and openbox; the environment the programs need, and the children."""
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
    wm = subprocess.Popen(["openbox", "--startup", "echo ready"], env={**os.environ, **env},
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    wm.stdout.readline()  # openbox manages the screen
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
    """(resident, proportional, proportional by process name) of pid and its descendants, in KiB."""
    rss = pss = 0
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
        by_process.append((name, own_pss))
    return rss, pss, by_process


def cpu_ticks(pid):
    """{process name: clock ticks of CPU used so far} of pid and its descendants; the ticks of
    children that ended and were reaped count for their parent."""
    ticks = {}
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/stat") as f:
                text = f.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text.rsplit(")", 1)[1].split()
        own = int(fields[11]) + int(fields[12]) + int(fields[13]) + int(fields[14])
        ticks[name] = ticks.get(name, 0) + own
    return ticks


def idle_cpu(pid, seconds):
    """(percent of one core over the time, percent by process name) of pid and its descendants."""
    before, started = cpu_ticks(pid), time.monotonic()
    time.sleep(seconds)
    after, elapsed = cpu_ticks(pid), time.monotonic() - started
    hz = os.sysconf("SC_CLK_TCK")
    by_name = {name: max(0, t - before.get(name, 0)) * 100.0 / hz / elapsed for name, t in after.items()}
    return sum(by_name.values()), by_name


def stop(process):
    if process and process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(15)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Program:
    """One fresh start of the desktop (fresh app-data and home folders) or of the floor."""

    def __init__(self, argv, env, work):
        self.work = tempfile.mkdtemp(prefix="velkin-bench-window-", dir=work)
        home = os.path.join(self.work, "home")
        os.mkdir(home)
        self.appdata = os.path.join(self.work, "appdata")
        self.env = {**os.environ, **env, "LOCALAPPDATA": self.appdata, "HOME": home,
                    "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                    "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                    "XDG_CACHE_HOME": os.path.join(home, ".cache")}
        self.output = os.path.join(self.work, "output")
        self.started = time.monotonic()
        with open(self.output, "w") as out:
            self.process = subprocess.Popen(argv, env=self.env, stdout=out, stderr=subprocess.DEVNULL)
        self.pid = self.process.pid

    def first_paint_ms(self, colours, flat):
        while time.monotonic() - self.started < PAINT_LIMIT and self.process.poll() is None:
            if colours() > max(flat, 2) + 6:
                return (time.monotonic() - self.started) * 1000
            time.sleep(0.005)
        return None

    def line(self, pattern):
        """The first match of pattern on the program's output so far, or None."""
        with open(self.output, encoding="utf-8", errors="replace") as f:
            return re.search(pattern, f.read(), re.MULTILINE)

    def end(self):
        stop(self.process)
        shutil.rmtree(self.work, ignore_errors=True)


class Session:
    """The bench's own requests to a desktop: the printed one-time boot link signs in."""

    def __init__(self, boot_url):
        self.origin = boot_url.split("/__velkin_boot", 1)[0]
        opener = urllib.request.build_opener(NoRedirect)
        try:
            opener.open(boot_url, timeout=10)
            reply = None
        except urllib.error.HTTPError as answer:  # the 302 that sets the session cookie
            reply = answer
        cookie = reply.headers.get("Set-Cookie", "") if reply else ""
        self.cookie = cookie.split(";", 1)[0]
        self.csrf = ""  # the page carries it
        page = self.get("/")
        found = re.search(r'<meta name="velkin-csrf" content="([0-9a-f]+)">', page)
        self.csrf = found.group(1) if found else ""

    def request(self, method, route):
        headers = {"Cookie": self.cookie, "X-Velkin-CSRF": self.csrf}
        request = urllib.request.Request(self.origin + route, method=method, headers=headers)
        with urllib.request.urlopen(request, timeout=10) as reply:
            return reply.read().decode("utf-8", "replace")

    def get(self, route):
        return self.request("GET", route)

    def post(self, route):
        return json.loads(self.request("POST", route) or "{}")


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def wait_for(what, probe, limit=READY_LIMIT):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        value = probe()
        if value:
            return value
        time.sleep(0.2)
    sys.exit(f"window bench: no {what} within {limit:.0f} s")


def logged_interactive_ms(appdata):
    """The page's time to DOM interactive that the desktop logged for its window's first load."""
    try:
        with open(os.path.join(appdata, "velkin", "desktop.log"), encoding="utf-8") as f:
            found = re.findall(r"window: 页面在打开链接后 (\d+) ms 可交互", f.read())
    except OSError:
        return None
    return float(found[0]) if found else None


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2] if ordered else None


def print_paints(what, paints, runs):
    print(f"{what:34} median {median(paints):7.0f} ms   ({', '.join(f'{p:.0f}' for p in paints)} ms "
          f"over {runs} fresh starts)")


def print_memory(what, memory):
    rss, pss, by_process = memory
    print(f"{what:34} resident {rss / 1024:7.1f} MiB   proportional {pss / 1024:7.1f} MiB   "
          f"(after {IDLE_SECONDS} s idle, {load_text()})")
    # Shared library pages count in full only where no other process maps them, so the split shows
    # whose figure moved when other WebKit programs run beside the bench.
    print(f"{'  proportional by process':34} "
          + ", ".join(f"{name} {kib / 1024:.1f}" for name, kib in sorted(by_process, key=lambda e: -e[1])) + " MiB")


def print_cpu(what, seconds, measured):
    total, by_name = measured
    parts = ", ".join(f"{name} {pct:.2f}" for name, pct in sorted(by_name.items(), key=lambda e: -e[1]))
    print(f"{what:34} {total:6.2f} % of one core over {seconds} s   ({parts} %; {load_text()})")
    sys.stdout.flush()


def desktop_idle(desktop, figures):
    """The idle desktop window: memory, then CPU on the room canvas, the classic view, minimised."""
    boot = wait_for("boot link", lambda: desktop.line(r"http://127\.0\.0\.1:\d+/__velkin_boot\?t=[0-9a-f]+"))
    session = Session(boot.group(0))
    # The page reports its display once its start-up has run.
    wait_for("page start-up report", lambda: json.loads(session.get("/api/ui/dpr")).get("value"))
    time.sleep(IDLE_SECONDS)
    memory = memory_kib(desktop.pid)
    print_memory("desktop window open, idle", memory)
    figures["window_pss_mib"] = memory[1] / 1024
    room = idle_cpu(desktop.pid, IDLE_CPU_SECONDS)
    print_cpu("idle CPU, room canvas", IDLE_CPU_SECONDS, room)
    figures["window_idle_cpu_room_pct"] = room[0]
    session.post("/api/ui/click?id=btnToggleClassicHomeView")
    time.sleep(VIEW_SETTLE_SECONDS)
    classic = idle_cpu(desktop.pid, IDLE_CPU_SECONDS)
    print_cpu("idle CPU, classic card view", IDLE_CPU_SECONDS, classic)
    figures["window_idle_cpu_classic_pct"] = classic[0]
    session.post("/api/window/min")
    time.sleep(VIEW_SETTLE_SECONDS)
    minimised = idle_cpu(desktop.pid, IDLE_CPU_SECONDS)
    print_cpu("idle CPU, minimised", IDLE_CPU_SECONDS, minimised)
    figures["window_idle_cpu_minimised_pct"] = minimised[0]


def measure(binary, floor, runs, anchor, colours, env, work):
    figures = {}
    paints = {"desktop": [], "floor": []}
    interactive = {"desktop": [], "anchor": []}
    for i in range(runs):
        last = i == runs - 1
        for name, argv in (("floor", [floor]), ("desktop", [binary])):
            flat = colours()
            program = Program(argv, env, work)
            try:
                painted = program.first_paint_ms(colours, flat)
                if painted is None:
                    sys.exit(f"window bench: the {name} window did not paint within {PAINT_LIMIT:.0f} s")
                paints[name].append(painted)
                if name == "desktop":
                    if last:
                        desktop_idle(program, figures)
                    logged = wait_for("logged page timing", lambda: logged_interactive_ms(program.appdata))
                    interactive["desktop"].append(logged)
                elif last:
                    time.sleep(IDLE_SECONDS)
                    memory = memory_kib(program.pid)
                    print_memory("engine floor open, idle", memory)
                    figures["floor_pss_mib"] = memory[1] / 1024
                    print_cpu("idle CPU, engine floor", FLOOR_IDLE_CPU_SECONDS,
                              idle_cpu(program.pid, FLOOR_IDLE_CPU_SECONDS))
            finally:
                program.end()
        if anchor:
            program = Program([floor, anchor], env, work)
            try:
                found = wait_for("anchor page timing", lambda: program.line(r"^interactive ([0-9.]+)"))
                interactive["anchor"].append(float(found.group(1)))
            finally:
                program.end()
    print(load_text())
    print_paints("desktop: start to first paint", paints["desktop"], runs)
    print_paints("engine floor: start to first paint", paints["floor"], runs)
    figures["window_first_paint_ms"] = median(paints["desktop"])
    figures["floor_first_paint_ms"] = median(paints["floor"])
    for key, what, values in (("window_interactive_ms", "page: boot link to interactive", interactive["desktop"]),
                              ("anchor_window_interactive_ms", "static anchor: to interactive",
                               interactive["anchor"])):
        if values:
            print(f"{what:34} median {median(values):7.0f} ms   ({', '.join(f'{v:.0f}' for v in values)} ms; "
                  "navigation timing in the window)")
            figures[key] = median(values)
    return figures


def main():
    binary, floor = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    figures_file = sys.argv[4] if len(sys.argv) > 4 else None
    anchor = sys.argv[5] if len(sys.argv) > 5 else None
    work = tempfile.mkdtemp(prefix="velkin-bench-display-")
    env, children = start_display(work)
    try:
        figures = measure(binary, floor, runs, anchor, window_grabber(env["DISPLAY"]), env, work)
        sys.stdout.flush()
        if figures_file:
            with open(figures_file, "a", encoding="utf-8") as f:
                for key, value in figures.items():
                    f.write(f"{key}\t{value:.2f}\n")
    finally:
        for child in children:
            child.terminate()
            child.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
