#!/usr/bin/python3
"""The window's layout on real screens (Xvfb): on a 1366 x 768 laptop screen
and on a 1280 x 1024 one, with the map and G-sensor windows open, in the
small, medium and large view: the main window, the map and the G-sensor strip
lie on the screen, every shown button lies on the screen, and neither the map
nor the strip lies over the picture or the grid. A screenshot of each view is
kept for a person to look at.

Run inside a private D-Bus session (dbus-run-session).
usage: x11_layout_test.py ZURIZO ZURIZO_CLI OUTPUT_FOLDER
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

from x11support import (START_SECONDS, check, extents, find_app, finish, make_demo_card, named,
                        player_env, press, region_stats, showing, start_xvfb, stop_session,
                        view_window, wait_for, walk)

ZURIZO, CLI, OUT = sys.argv[1], sys.argv[2], sys.argv[3]
VIEWS = [("small", "small size display"), ("medium", "medium size display"),
         ("large", "large size display")]


def inside(box, w, h):
    x, y, bw, bh = box
    return x >= 0 and y >= 0 and x + bw <= w and y + bh <= h


def apart(a, b):
    return (a[0] + a[2] <= b[0] or b[0] + b[2] <= a[0] or a[1] + a[3] <= b[1]
            or b[1] + b[3] <= a[1])


def run_screen(size, card, work):
    width, height = (int(v) for v in size.split("x"))
    xvfb, display = start_xvfb(size)
    config = os.path.join(work, "config-" + size)
    settings = os.path.join(config, "zurizo", "Default_Folder.ini")
    os.makedirs(os.path.dirname(settings))
    with open(settings, "w") as f:
        # Tiles from a port where nothing listens: the page shows its notice.
        f.write("[GoogleMap]\nEnable=1\nShowInfo=0\nTileUrl=http://127.0.0.1:9/{z}/{x}/{y}.png\n"
                "[GSensor]\nEnable=1\n")
    env = player_env(display, work, config, SDL_AUDIODRIVER="dummy",
                     XDG_CACHE_HOME=os.path.join(work, "cache"))
    app_proc = subprocess.Popen([ZURIZO, card], env=env)
    os.environ["DISPLAY"] = display
    try:
        app = wait_for(find_app, START_SECONDS)
        if not check(app is not None, f"{size}: zurizo is on the accessibility bus"):
            return
        the_map = wait_for(lambda: view_window(app, "Map"), 40)
        sensor = wait_for(lambda: view_window(app, "G-Sensor"), 10)
        if not check(the_map is not None and sensor is not None,
                     f"{size}: the map and G-sensor windows are open"):
            return
        for view, button in VIEWS:
            if view != "small":
                b = named(app, button, pyatspi.ROLE_PUSH_BUTTON)
                if not check(b is not None, f"{size}: the {view} view button is there"):
                    continue
                press(b)
            time.sleep(2.5)
            shot = os.path.join(OUT, f"x11-layout-{size}-{view}.png")
            subprocess.run(["import", "-window", "root", shot], env=env, check=True)
            what = f"{size} {view} view"
            buttons = [n for n in walk(app) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                       and showing(n) and n.name]
            check(len(buttons) >= 17, f"{what}: {len(buttons)} buttons shown")
            off = [n.name for n in buttons if not inside(extents(n), width, height)]
            check(not off, f"{what}: every button lies on the screen (off: {off})")
            for name in ("Volume", "Seek"):
                node = named(app, name)
                check(node is not None and inside(extents(node), width, height),
                      f"{what}: the {name} slider lies on the screen")
            video = named(app, "Video 1")
            map_box, sensor_box = extents(the_map), extents(sensor)
            check(inside(map_box, width, height), f"{what}: the map {map_box} lies on the screen")
            check(inside(sensor_box, width, height),
                  f"{what}: the G-sensor strip {sensor_box} lies on the screen")
            video_box = extents(video)
            check(apart(map_box, video_box) and apart(sensor_box, video_box),
                  f"{what}: map {map_box} and strip {sensor_box} leave the picture {video_box} free")
            grid = named(app, "Recordings")
            if view != "large" and check(grid is not None and showing(grid),
                                         f"{what}: the grid is shown"):
                grid_box = extents(grid)
                check(inside(grid_box, width, height) and apart(map_box, grid_box)
                      and apart(sensor_box, grid_box),
                      f"{what}: the grid {grid_box} is on the screen, clear of map and strip")
            mean, spread = region_stats(shot, *video_box)
            check(spread > 0.03, f"{what}: the picture is drawn (spread {spread:.3f})")
        subprocess.run(["xdotool", "key", "Escape"], env=env)
    finally:
        stop_session(app_proc, xvfb)


def main():
    os.makedirs(OUT, exist_ok=True)
    work = tempfile.mkdtemp(prefix="zurizo-x11-layout-")
    try:
        card = os.path.join(work, "card.img")
        make_demo_card(CLI, card, 3, 6)
        for size in ("1366x768", "1280x1024"):
            run_screen(size, card, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
finish()
