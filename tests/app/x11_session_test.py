#!/usr/bin/python3
"""The desktop player under a real X server (Xvfb), driven like a user.

Run inside a private D-Bus session (dbus-run-session) so the accessibility
bus is our own. Starts zurizo on a simulated card, finds its controls by
their accessible names over AT-SPI, presses Space with xdotool, takes two
screenshots a second apart and checks that the video area shows a decoded,
moving picture; Escape leaves the program running and Ctrl+Q ends it, which
writes its settings. With
SDL's disk audio driver the played sound must hold the card's once-a-second
clicks.

usage: x11_session_test.py ZURIZO ZURIZO_CLI OUTPUT_FOLDER
"""
import array
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

from x11support import (START_SECONDS, check, find_app, finish, make_demo_card, named, player_env,
                        quit_with_ctrl_q, region_stats, start_xvfb, stop_session, wait_for, walk)

ZURIZO, CLI, OUT = sys.argv[1], sys.argv[2], sys.argv[3]


def region_difference(a, b, x, y, w, h):
    crop = ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "5%",
                             "(", a] + crop + [")", "(", b] + crop + [")", "null:"],
                            capture_output=True, text=True)
    return float(result.stderr.split()[0])


def clicks_in(raw_path, rate):
    """Start samples of the loud clicks in a raw S16LE mono file."""
    data = array.array("h")
    with open(raw_path, "rb") as f:
        data.frombytes(f.read())
    clicks, last = [], -rate
    for i, s in enumerate(data):
        if abs(s) > 15000 and i - last > rate // 4:
            clicks.append(i)
            last = i
    return clicks


def main():
    os.makedirs(OUT, exist_ok=True)
    work = tempfile.mkdtemp(prefix="zurizo-x11-")
    card = os.path.join(work, "card.img")
    make_demo_card(CLI, card, 3, 6)
    xvfb, display = start_xvfb()
    sound = os.path.join(OUT, "x11-session-sound.raw")
    config = os.path.join(work, "config")
    # The map window opens at start: its tiles come from a port where nothing
    # listens, so the test never reaches out to a real tile server.
    settings = os.path.join(config, "zurizo", "Default_Folder.ini")
    os.makedirs(os.path.dirname(settings))
    with open(settings, "w") as f:
        f.write("[GoogleMap]\nTileUrl=http://127.0.0.1:9/{z}/{x}/{y}.png\n")
    env = player_env(display, work, config, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=sound)
    app_proc = subprocess.Popen([ZURIZO, card], env=env)
    os.environ["DISPLAY"] = display
    try:
        app = wait_for(find_app, START_SECONDS)
        check(app is not None, "zurizo is on the accessibility bus")
        if app is None:
            return
        play = wait_for(lambda: named(app, "Play", pyatspi.ROLE_PUSH_BUTTON))
        check(play is not None, "the Play button is found by its accessible name")
        for name in ("Open", "Stop", "Snapshot", "Fast Forward", "Slow Motion", "Rotation 180",
                     "On repeat", "Seek", "Volume"):
            check(named(app, name) is not None, f"control '{name}' is found by its accessible name")
        cells = [n for n in walk(app) if n.getRole() in (pyatspi.ROLE_TABLE_CELL,)
                 and n.name.startswith("G")]
        check(len(cells) > 0, "the grid's cells are found by their texts")
        video = named(app, "Video 1")
        check(video is not None, "the video display is found")
        ext = video.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x, y, w, h = ext.x, ext.y, ext.width, ext.height
        check(w > 100 and h > 100, f"video area {w}x{h} at {x},{y}")

        window = subprocess.run(["xdotool", "search", "--sync", "--name", "ZURIZO Player"],
                                capture_output=True, text=True, env=env).stdout.split()
        check(bool(window), "the main window is found by its caption")
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], env=env)
        subprocess.run(["xdotool", "key", "space"], env=env, check=True)
        check(wait_for(lambda: named(app, "Pause", pyatspi.ROLE_PUSH_BUTTON), 10)
              is not None, "Space starts playback (the play button now reads Pause)")
        time.sleep(1.5)
        shots = [os.path.join(OUT, "x11-session-1.png"), os.path.join(OUT, "x11-session-2.png")]
        subprocess.run(["import", "-window", "root", shots[0]], env=env, check=True)
        time.sleep(1.0)
        subprocess.run(["import", "-window", "root", shots[1]], env=env, check=True)
        for shot in shots:
            mean, spread = region_stats(shot, x, y, w, h)
            check(mean > 0.05 and spread > 0.03,
                  f"{os.path.basename(shot)}: video area decoded (mean {mean:.3f}, spread {spread:.3f})")
        changed = region_difference(shots[0], shots[1], x, y, w, h)
        check(changed > w * h * 0.01, f"the picture moves between the shots ({changed:.0f} pixels)")

        subprocess.run(["xdotool", "key", "Escape"], env=env, check=True)
        try:
            code = app_proc.wait(2)
        except subprocess.TimeoutExpired:
            code = None
        check(code is None, f"Escape does not end the program (exit code {code})")
        quit_with_ctrl_q(app_proc, env)
        with open(settings) as f:
            written = f.read()
        check("LanguageID=" in written and "TileUrl=http://127.0.0.1:9/" in written,
              "the settings file is written at exit and keeps the keys it had")
        clicks = clicks_in(sound, 16160)
        steps = [b - a for a, b in zip(clicks, clicks[1:])]
        regular = [s for s in steps if abs(s - 16160) < 16160 * 0.1]
        check(len(regular) >= 1,
              f"the played sound holds the once-a-second clicks ({len(clicks)} clicks, steps {steps[:6]})")
    finally:
        stop_session(app_proc, xvfb)
        shutil.rmtree(work, ignore_errors=True)


main()
finish()
