#!/usr/bin/python3
"""The player without its map window loads no GL driver (under Xvfb a
software one: the GL library, the driver and its compiler, some 50 MiB of
memory and part of the start); with the map window it does, for the web view.

usage: x11_gl_test.py ZURIZO ZURIZO_CLI
"""
import os
import shutil
import subprocess
import sys
import tempfile

from x11support import check, finish, make_demo_card, player_env, start_xvfb, wait_for

ZURIZO, CLI = sys.argv[1], sys.argv[2]
# The driver side of GL: the vendor library, the driver and its compiler
# (the dispatch library libGLX itself is small and linked by the toolkit).
GL_LIBRARIES = ("libGLX_mesa", "libEGL_mesa", "_dri.so", "libLLVM")


def gl_mapped(pid):
    """The GL libraries mapped into the process."""
    with open(f"/proc/{pid}/maps") as f:
        return sorted({line.split()[-1] for line in f
                       if any(name in line for name in GL_LIBRARIES)})


def run_player(display, work, card, map_enabled):
    """Starts the player, waits for its window; the GL libraries it mapped."""
    config = os.path.join(work, "map" if map_enabled else "alone")
    os.makedirs(os.path.join(config, "zurizo"))
    with open(os.path.join(config, "zurizo", "Default_Folder.ini"), "w") as f:
        f.write(f"[GoogleMap]\nEnable={1 if map_enabled else 0}\n"
                "TileUrl=http://127.0.0.1:9/{z}/{x}/{y}.png\n[GSensor]\nEnable=0\n")
    env = player_env(display, work, config, SDL_AUDIODRIVER="dummy")
    app = subprocess.Popen([ZURIZO, card], env=env)
    try:
        window = wait_for(lambda: subprocess.run(
            ["xdotool", "search", "--name", "ZURIZO Player"], capture_output=True, text=True,
            env=env).stdout.split(), 30)
        check(bool(window), "the main window is shown")
        if map_enabled:
            wait_for(lambda: subprocess.run(
                ["xdotool", "search", "--name", "Map"], capture_output=True, text=True,
                env=env).stdout.split(), 30)
        # The card is open and the first picture painted by now.
        wait_for(lambda: False, 2)
        return gl_mapped(app.pid)
    finally:
        app.terminate()
        try:
            app.wait(15)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()


def main():
    work = tempfile.mkdtemp(prefix="zurizo-gl-")
    card = os.path.join(work, "card.img")
    make_demo_card(CLI, card, 1, 4)
    xvfb, display = start_xvfb()
    try:
        alone = run_player(display, work, card, False)
        check(not alone, f"without the map window no GL library is loaded ({alone})")
        with_map = run_player(display, work, card, True)
        check(bool(with_map), f"with the map window the web view's GL is loaded ({with_map})")
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
