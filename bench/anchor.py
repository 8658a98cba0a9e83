#!/usr/bin/python3
"""The page's static anchor: the desktop's own page with every script element taken out, written
with the style sheets and images it links to as plain files, for a static server (nginx) to serve.
The page's time to DOM interactive is measured against this anchor's in the same run: what is
left above it is the cost of the page's scripts.

    bench/anchor.py ORIGIN COOKIE FOLDER

Writes FOLDER/index.html and, beside it, every same-origin file the markup links to outside /js/.
"""
import os
import re
import sys
import urllib.request

SCRIPT = re.compile(r"<script\b[^>]*>.*?</script\s*>", re.IGNORECASE | re.DOTALL)
LINKED = re.compile(r"""\b(?:href|src)="(/[^"#?]*)""", re.IGNORECASE)


def fetch(origin, cookie, route):
    request = urllib.request.Request(origin + route, headers={"Cookie": cookie})
    with urllib.request.urlopen(request, timeout=10) as reply:
        return reply.read()


def main(argv):
    origin, cookie, folder = argv
    page = fetch(origin, cookie, "/").decode("utf-8")
    anchor = SCRIPT.sub("", page)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "index.html"), "w", encoding="utf-8") as f:
        f.write(anchor)
    for route in sorted(set(LINKED.findall(anchor))):
        if route == "/" or route.startswith("/js/") or route.startswith("//"):
            continue
        target = os.path.join(folder, route.lstrip("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(fetch(origin, cookie, route))
    print(f"static anchor: {len(anchor)} of the page's {len(page)} bytes, without {len(SCRIPT.findall(page))} "
          "script elements")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
