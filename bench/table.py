#!/usr/bin/python3
"""The table of figures that `make bench` ends with: every measured figure beside its budget.

    bench/table.py FIGURES

FIGURES holds "key<TAB>value" lines written by the other bench scripts. Each line of the table
ends in "met" or "NOT MET"; a figure that was not measured says so. Every later change keeps
these budgets.
"""
import os
import sys


# A budget is a fixed limit, or a figure of the same run times a factor or plus a margin.
def at_most(limit):
    return lambda figures: limit


def times(key, factor):
    return lambda figures: figures[key] * factor if key in figures else None


def plus(key, margin):
    return lambda figures: figures[key] + margin if key in figures else None


# key, what is measured, unit, budget
BUDGETS = [
    ("headless_start_ms", "headless start (no display) to the boot link, median of fresh starts", "ms", at_most(40)),
    ("headless_rss_mib", "headless idle memory (RSS)", "MiB", at_most(16)),
    ("window_first_paint_ms", "window: start to first paint, median (the engine's floor × 1.25)", "ms",
     times("floor_first_paint_ms", 1.25)),
    ("window_pss_mib", "window open, idle 10 s: memory of all its processes, PSS (the floor's + 25)", "MiB",
     plus("floor_pss_mib", 25)),
    ("window_idle_cpu_room_pct", "window idle 60 s on the room canvas: CPU of all its processes", "% of a core",
     at_most(3)),
    ("window_idle_cpu_classic_pct", "window idle 60 s on the classic view: CPU of all its processes",
     "% of a core", at_most(3)),
    ("window_idle_cpu_minimised_pct", "window minimised 60 s: CPU of all its processes", "% of a core",
     at_most(0.5)),
    ("first_delta_ms", "chat: POST /api/talk/stream to the first relayed delta", "ms", at_most(35)),
    ("first_delta_own_ms", "chat: the desktop's own share of it", "ms", at_most(15)),
    ("relay_us_per_frame", "relay cost per frame", "µs", at_most(20)),
    ("page_interactive_ms", "page: boot link to DOM interactive, headless Chromium (its static anchor × 1.5)",
     "ms", times("anchor_page_interactive_ms", 1.5)),
    ("window_interactive_ms", "page: boot link to DOM interactive, in the window (its static anchor × 1.5)",
     "ms", times("anchor_window_interactive_ms", 1.5)),
    ("privacy_walk_us", "privacy walk of a drawer-sized reply (BM_SubjectPrivateWalk)", "µs", at_most(60)),
    ("version_p99_ms", "GET /api/version at 32 connections, p99 (budget: nginx's p99 in the same run)", "ms",
     times("nginx_p99_ms", 1)),
    ("rss_growth_mib", "memory growth while serving, after 1 M requests of the mix", "MiB", at_most(2)),
    ("rss_last_rounds_mib", "memory growth over the last two rounds (flat)", "MiB", at_most(0.5)),
]


def read(path):
    figures = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().partition("\t")
            if key and value:
                figures[key] = float(value)
    return figures


def main(argv):
    figures = read(argv[0])
    rows = []
    for key, what, unit, budget in BUDGETS:
        value = figures.get(key)
        limit = budget(figures)
        if value is None or limit is None:
            rows.append((what, "not measured", "-" if limit is None else f"≤ {limit:.4g} {unit}", "NOT MET"))
            continue
        rows.append((what, f"{value:.4g} {unit}", f"≤ {limit:.4g} {unit}", "met" if value <= limit else "NOT MET"))
    width = max(len(r[0]) for r in rows)
    load = os.getloadavg()
    print(f"{os.cpu_count()} cores; load average {load[0]:.1f} {load[1]:.1f} {load[2]:.1f} as the table is drawn")
    print(f"{'what':{width}}  {'now':>18}  {'budget':>18}")
    for what, now, budget, verdict in rows:
        print(f"{what:{width}}  {now:>18}  {budget:>18}  {verdict}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
