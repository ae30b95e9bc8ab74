#!/usr/bin/python3
"""Rejects an #include that runs up the layers of src/.

The subsystems depend one way: platform <- storage <- container <- engine <-
present <- jobs <- player <- cli and app (the two front ends never include
each other). The simulator builds cards and files from the layers below the
player and is used by the command line and the tests, never by the layers
it builds on. Prints every include against that order and exits 1 if there
is one.

usage: check-layers.py [SRC_DIR]
"""
import os
import re
import sys

RANK = {"platform": 0, "storage": 1, "container": 2, "engine": 3, "present": 4,
        "jobs": 5, "player": 6, "sim": 7, "cli": 8, "app": 8}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z]+)/')


def allowed(own, used):
    if own == used:
        return True
    if own in ("cli", "app") and used in ("cli", "app"):
        return False
    # The desktop application ships without the simulator.
    return RANK[used] < RANK[own] and not (own == "app" and used == "sim")


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    bad = []
    for own in RANK:
        folder = os.path.join(src, own)
        for root, _, files in os.walk(folder):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1) in RANK and not allowed(own, m.group(1)):
                            bad.append(f"{os.path.relpath(path, src)}:{number}: {own} includes "
                                       f"{m.group(1)}: {line.strip()}")
    for b in bad:
        print(b)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
