#!/usr/bin/python3
"""The table of figures that `make bench` ends with: every measured figure beside its budget.

    bench/table.py FIGURES

FIGURES holds "key<TAB>value" lines written by the other bench scripts. Each line of the table
ends in "met" or "NOT MET"; a figure that was not measured says so. Every later change keeps
these budgets.
"""
import sys

# key, what is measured, unit, budget (at most this, or None with a budget key: at most that figure)
BUDGETS = [
    ("headless_start_ms", "headless start (no display) to the boot link, median of fresh starts", "ms", 40, None),
    ("headless_rss_mib", "headless idle memory (RSS)", "MiB", 16, None),
    ("window_first_paint_ms", "window: start to first paint, median", "ms", 600, None),
    ("window_pss_mib", "window open, idle 10 s: memory of all its processes (PSS)", "MiB", 200, None),
    ("first_delta_ms", "chat: POST /api/talk/stream to the first relayed delta", "ms", 35, None),
    ("first_delta_own_ms", "chat: the desktop's own share of it", "ms", 15, None),
    ("relay_us_per_frame", "relay cost per frame", "µs", 20, None),
    ("page_interactive_ms", "page: boot link to DOM interactive, headless Chromium", "ms", 250, None),
    ("window_interactive_ms", "page: boot link to DOM interactive, in the WebKit window", "ms", 250, None),
    ("privacy_walk_us", "privacy walk of a drawer-sized reply (BM_SubjectPrivateWalk)", "µs", 60, None),
    ("version_p99_ms", "GET /api/version at 32 connections, p99 (budget: nginx's p99 in the same run)", "ms",
     None, "nginx_p99_ms"),
    ("rss_growth_mib", "memory growth while serving, after 1 M requests of the mix", "MiB", 2, None),
    ("rss_last_rounds_mib", "memory growth over the last two rounds (flat)", "MiB", 0.5, None),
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
    for key, what, unit, budget, budget_key in BUDGETS:
        value = figures.get(key)
        limit = figures.get(budget_key) if budget_key else budget
        if value is None or limit is None:
            rows.append((what, "not measured", "-" if limit is None else f"≤ {limit:g} {unit}", "NOT MET"))
            continue
        rows.append((what, f"{value:g} {unit}", f"≤ {limit:g} {unit}", "met" if value <= limit else "NOT MET"))
    width = max(len(r[0]) for r in rows)
    print(f"{'what':{width}}  {'now':>14}  {'budget':>14}")
    for what, now, budget, verdict in rows:
        print(f"{what:{width}}  {now:>14}  {budget:>14}  {verdict}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
