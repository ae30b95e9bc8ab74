#!/usr/bin/python3
"""The picture on a real X server (Xvfb), put through shared memory (MIT-SHM)
and, on a server without that extension, painted by the toolkit: in both the
video area shows the playing recording whole (not black, its right and
bottom edges too) in the small and the medium view and in full screen and
back. With shared memory the player's segments are in use while it plays
and none is left behind when it is killed. A screenshot of each is kept.

Run inside a private D-Bus session (dbus-run-session).
usage: x11_video_test.py ZURIZO ZURIZO_CLI OUTPUT_FOLDER
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

from x11support import (START_SECONDS, check, extents, finish, named, player_env, press,
                        region_stats, start_xvfb, stop_session, wait_for)

ZURIZO, CLI, OUT = sys.argv[1], sys.argv[2], sys.argv[3]
EDGE = 6  # pixels of each edge of the picture checked on their own


def segments_of(pid):
    """The System V shared memory segments process `pid` made."""
    with open("/proc/sysvipc/shm") as f:
        rows = [line.split() for line in f.readlines()[1:]]
    return [r for r in rows if r[4] == str(pid)]


def find_player(pid):
    """The player with process id `pid` on the accessibility bus (one killed
    before may still be listed there)."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "zurizo" and app.get_process_id() == pid:
            return app
    return None


def shows_picture(shot, box, what):
    """The box is the playing picture: bright enough, with detail, and so are
    its right and bottom edges (the picture is not cut off)."""
    x, y, w, h = box
    mean, spread = region_stats(shot, x, y, w, h)
    check(mean > 0.1 and spread > 0.05, f"{what}: the picture shows (mean {mean:.2f}, "
          f"spread {spread:.2f})")
    right = region_stats(shot, x + w - EDGE, y, EDGE, h)[0]
    bottom = region_stats(shot, x, y + h - EDGE, w, EDGE)[0]
    check(right > 0.1 and bottom > 0.1,
          f"{what}: its right and bottom edges show it too ({right:.2f}, {bottom:.2f})")


def screenshot(env, name):
    shot = os.path.join(OUT, name)
    subprocess.run(["import", "-window", "root", shot], env=env, check=True)
    return shot


def double_click(env, box):
    x, y, w, h = box
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click",
                    "--repeat", "2", "--delay", "80", "1"], env=env, check=True)


def run(shared, recording, work):
    kind = "shared memory" if shared else "no MIT-SHM"
    tag = "shm" if shared else "noshm"
    xvfb, display = start_xvfb(extra=() if shared else ("-extension", "MIT-SHM"))
    config = os.path.join(work, "config-" + tag)
    os.makedirs(os.path.join(config, "zurizo"))
    with open(os.path.join(config, "zurizo", "Default_Folder.ini"), "w") as f:
        f.write("[GoogleMap]\nEnable=0\n[GSensor]\nEnable=0\n")
    env = player_env(display, work, config, SDL_AUDIODRIVER="dummy", ZURIZO_TRACE="1")
    trace = open(os.path.join(work, f"trace-{tag}.txt"), "w")
    app_proc = subprocess.Popen([ZURIZO, "--play", recording], env=env, stderr=trace)
    os.environ["DISPLAY"] = display
    try:
        app = wait_for(lambda: find_player(app_proc.pid), START_SECONDS)
        video = app and wait_for(lambda: named(app, "Video 1"), 20)
        if not check(video is not None, f"{kind}: the video area is on the accessibility bus"):
            return
        time.sleep(3)
        shows_picture(screenshot(env, f"x11-video-{tag}-small.png"), extents(video),
                      f"{kind}, small view")
        if shared:
            mine = segments_of(app_proc.pid)
            check(len(mine) >= 1, f"{kind}: the picture goes through {len(mine)} shared segment(s)")
        medium = named(app, "medium size display", pyatspi.ROLE_PUSH_BUTTON)
        if check(medium is not None, f"{kind}: the medium view button is there"):
            press(medium)
            time.sleep(2.5)
            box = extents(video)
            check(box[2] >= 800, f"{kind}: the video area grew to {box[2]}x{box[3]}")
            shows_picture(screenshot(env, f"x11-video-{tag}-medium.png"), box,
                          f"{kind}, medium view")
        box = extents(video)
        double_click(env, box)
        time.sleep(2.5)
        # Full screen on 1280 x 1024: the 16:9 picture across, boxed above and below.
        shows_picture(screenshot(env, f"x11-video-{tag}-full.png"), (0, 152, 1280, 720),
                      f"{kind}, full screen")
        double_click(env, (0, 152, 1280, 720))
        time.sleep(2.5)
        shows_picture(screenshot(env, f"x11-video-{tag}-back.png"), extents(video),
                      f"{kind}, back from full screen")
        trace.flush()
        with open(trace.name) as f:
            text = f.read()
        said = text.count("X11 shared-memory presentation")
        # Once at the start, once more back from full screen (a new window).
        check(said == (2 if shared else 0),
              f"{kind}: the trace names the shared-memory presentation {said} time(s)")
        if shared:
            # The first window's presenter, ended by the full screen, put the
            # pictures of some seconds of playback itself.
            put = re.search(r"video: (\d+) pictures put", text)
            check(put is not None and int(put.group(1)) > 60,
                  f"{kind}: {put.group(1) if put else 'no'} pictures put through shared memory")
        if shared:
            pid = app_proc.pid
            app_proc.kill()
            app_proc.wait()
            left = wait_for(lambda: not segments_of(pid), 10)
            check(left is not None, f"{kind}: no segment is left behind after a kill "
                  f"({segments_of(pid)})")
    finally:
        stop_session(app_proc, xvfb)
        trace.close()


def main():
    os.makedirs(OUT, exist_ok=True)
    work = tempfile.mkdtemp(prefix="zurizo-x11-video-")
    try:
        subprocess.run([CLI, "make-demo-files", os.path.join(work, "files"), "--recordings", "1",
                        "--seconds", "40"], check=True, stdout=subprocess.DEVNULL)
        recording = os.path.join(work, "files", sorted(os.listdir(os.path.join(work, "files")))[0])
        run(True, recording, work)
        run(False, recording, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    finish()


main()
