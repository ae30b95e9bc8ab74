#!/usr/bin/python3
"""The map and G-sensor windows under a real X server (Xvfb), driven like a user.

Run inside a private D-Bus session (dbus-run-session). A tile server of our
own on 127.0.0.1 serves plain tiles of one colour. zurizo starts on a
simulated card with map and G-sensor enabled, plays three seconds and is
paused; the screenshot must show the tiles, the red track with the blue
driven part on the map and the three curves in the G-sensor window. A click
on the far end of the track must move the seek slider there.

usage: x11_map_test.py ZURIZO ZURIZO_CLI OUTPUT_FOLDER
"""
import http.server
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

import pyatspi

from x11support import (START_SECONDS, check, extents, find_app, finish, make_demo_card, named,
                        player_env, quit_with_ctrl_q, region_pixels, start_xvfb, stop_session,
                        view_window, wait_for, walk)

ZURIZO, CLI, OUT = sys.argv[1], sys.argv[2], sys.argv[3]
TILE_RGB = (214, 236, 200)  # a pale green no window of ours uses


def solid_png(size, rgb):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    row = b"\0" + bytes(rgb) * size
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * size)) + chunk(b"IEND", b""))


class TileServer:
    """Serves the same tile for every /z/x/y.png and remembers the User-Agents."""

    def __init__(self):
        tile = solid_png(256, TILE_RGB)
        agents = self.agents = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                agents.append(self.headers.get("User-Agent", ""))
                self.send_response(200)
                self.send_header("Content-Type", "image/png")
                self.send_header("Content-Length", str(len(tile)))
                self.end_headers()
                self.wfile.write(tile)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()


def classify(png, box):
    """Pixels of the region by kind: tile colour, track red, driven blue, and
    the G-sensor pens (red, green, light blue); each a list of (x, y)."""
    x0, y0, w, h = box
    width, height, data = region_pixels(png, x0, y0, w, h)
    kinds = {"tile": [], "red": [], "blue": [], "green": [], "lightblue": []}
    for i in range(width * height):
        r, g, b = data[3 * i], data[3 * i + 1], data[3 * i + 2]
        at = (x0 + i % width, y0 + i // width)
        if abs(r - TILE_RGB[0]) < 6 and abs(g - TILE_RGB[1]) < 6 and abs(b - TILE_RGB[2]) < 6:
            kinds["tile"].append(at)
        elif r > 180 and g < 140 and b < 140:
            kinds["red"].append(at)  # the track (half opaque) and the X curve
        elif 100 < r < 170 and 100 < g < 170 and b > 230 and abs(r - g) < 20:
            kinds["lightblue"].append(at)
        elif b > 150 and r < 150 and g < 150 and b - r > 60:
            kinds["blue"].append(at)  # the driven part, over the red track
        elif g > 200 and r < 80 and b < 80:
            kinds["green"].append(at)
    return kinds


def selected_cells(app):
    return [n.name for n in walk(app) if n.getRole() == pyatspi.ROLE_TABLE_CELL
            and n.getState().contains(pyatspi.STATE_SELECTED)]


def seek_value(app):
    return named(app, "Seek").queryValue().currentValue


def main():
    os.makedirs(OUT, exist_ok=True)
    work = tempfile.mkdtemp(prefix="zurizo-x11-map-")
    card = os.path.join(work, "card.img")
    make_demo_card(CLI, card, 3, 8)
    tiles = TileServer()
    xvfb, display = start_xvfb()
    config = os.path.join(work, "config")
    settings = os.path.join(config, "zurizo", "Default_Folder.ini")
    os.makedirs(os.path.dirname(settings))
    with open(settings, "w") as f:
        f.write(f"[GoogleMap]\nEnable=1\nTileUrl=http://127.0.0.1:{tiles.port}/{{z}}/{{x}}/{{y}}.png\n"
                "[GSensor]\nEnable=1\n")
    env = player_env(display, work, config, SDL_AUDIODRIVER="dummy",
                     XDG_CACHE_HOME=os.path.join(work, "cache"))
    app_proc = subprocess.Popen([ZURIZO, card], env=env)
    os.environ["DISPLAY"] = display
    try:
        app = wait_for(find_app, START_SECONDS)
        if not check(app is not None, "zurizo is on the accessibility bus"):
            return
        play = wait_for(lambda: named(app, "Play", pyatspi.ROLE_PUSH_BUTTON))
        if not check(play is not None, "the Play button is found"):
            return
        window = subprocess.run(["xdotool", "search", "--sync", "--name", "ZURIZO Player"],
                                capture_output=True, text=True, env=env).stdout.split()
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], env=env)
        subprocess.run(["xdotool", "key", "space"], env=env, check=True)
        check(wait_for(lambda: named(app, "Pause", pyatspi.ROLE_PUSH_BUTTON), 10) is not None,
              "Space starts playback")
        the_map = wait_for(lambda: view_window(app, "Map"), 30)
        sensor = wait_for(lambda: view_window(app, "G-Sensor"), 10)
        if not check(the_map is not None and sensor is not None,
                     "the map and G-sensor windows are open"):
            return
        # Tiles arrive, then the track is drawn; give the page its 2 s poll.
        check(wait_for(lambda: len(tiles.agents) > 0, 30) is not None, "the map asks for tiles")
        time.sleep(3.0)
        subprocess.run(["xdotool", "key", "space"], env=env, check=True)  # pause
        check(wait_for(lambda: named(app, "Play", pyatspi.ROLE_PUSH_BUTTON), 10) is not None,
              "Space pauses playback")
        time.sleep(2.5)  # the page's poll shows the paused position
        shot = os.path.join(OUT, "x11-map.png")
        subprocess.run(["import", "-window", "root", shot], env=env, check=True)

        check(all("ZURIZO" in a for a in tiles.agents),
              f"tile requests name the program ({tiles.agents[0] if tiles.agents else 'none'})")
        map_box = extents(the_map)
        on_map = classify(shot, map_box)
        area = map_box[2] * map_box[3]
        check(len(on_map["tile"]) > area * 0.3,
              f"the served tiles fill the map ({len(on_map['tile'])} of {area} pixels)")
        check(len(on_map["red"]) > 40, f"the red track is drawn ({len(on_map['red'])} pixels)")
        check(len(on_map["blue"]) > 10,
              f"the blue driven part is drawn ({len(on_map['blue'])} pixels)")
        on_sensor = classify(shot, extents(sensor))
        for pen in ("red", "green", "lightblue"):
            check(len(on_sensor[pen]) > 50,
                  f"the G-sensor window draws its {pen} curve ({len(on_sensor[pen])} pixels)")

        # Click on the track point farthest from the driven part: the video
        # seeks there (later in this recording, or into the next one).
        if on_map["red"] and on_map["blue"]:
            bx = sum(p[0] for p in on_map["blue"]) / len(on_map["blue"])
            by = sum(p[1] for p in on_map["blue"]) / len(on_map["blue"])
            far = max(on_map["red"], key=lambda p: (p[0] - bx) ** 2 + (p[1] - by) ** 2)
            grid_before = selected_cells(app)
            before = seek_value(app)
            subprocess.run(["xdotool", "mousemove", str(far[0]), str(far[1]), "click", "1"],
                           env=env, check=True)
            moved = wait_for(lambda: seek_value(app) != before
                             or selected_cells(app) != grid_before, 10)
            after = seek_value(app)
            check(moved is not None,
                  f"a click on the track at {far} moves the seek slider ({before} -> {after})")
            shot2 = os.path.join(OUT, "x11-map-after-click.png")
            time.sleep(2.5)
            subprocess.run(["import", "-window", "root", shot2], env=env, check=True)

        subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], env=env)
        quit_with_ctrl_q(app_proc, env)
    finally:
        tiles.stop()
        stop_session(app_proc, xvfb)
        shutil.rmtree(work, ignore_errors=True)


main()
finish()
