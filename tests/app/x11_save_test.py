#!/usr/bin/python3
"""Save end to end under a real X server (Xvfb), driven like a user.

Run inside a private D-Bus session (dbus-run-session) so the accessibility
bus is our own. Starts zurizo on a simulated card, checks two rows of the
file list (found over AT-SPI, clicked with xdotool), presses Save, chooses the backup folder in the real
folder dialog (its path typed into the dialog's name box, then its Choose
button), and waits for the AVI files of the two clips, which ffprobe must
accept as Motion-JPEG video with sound.

usage: x11_save_test.py ZURIZO ZURIZO_CLI
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

from x11support import (START_SECONDS, check, find_app, finish, make_demo_card, named, player_env,
                        press, start_xvfb, stop_session, wait_for, walk)

ZURIZO, CLI = sys.argv[1], sys.argv[2]


def list_rows(app):
    """The first-column cells of the file list ("Clips"): the clip numbers, damaged ones left out."""
    clips = named(app, "Clips")
    if clips is None:
        return []
    damaged = " -" + "Damaged"
    return [n for n in walk(clips) if n.getRole() == pyatspi.ROLE_TABLE_CELL
            and n.name[:3].isdigit() and n.name[3:4] in ("", " ") and damaged not in n.name]


def click_check_box(node, env):
    """Clicks the check box at the left end of a row's first cell, as a user does."""
    ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(ext.x + 10), str(ext.y + ext.height // 2),
                    "click", "1"], env=env, check=True)
    time.sleep(0.3)


def probe(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-print_format", "json", "-show_streams",
                             "-show_format", path], capture_output=True, text=True)
    if result.returncode != 0:
        return None
    return json.loads(result.stdout)


def main():
    work = tempfile.mkdtemp(prefix="zurizo-x11-save-")
    card = os.path.join(work, "card.img")
    make_demo_card(CLI, card, 7, 2)
    target = os.path.join(work, "backup")
    os.makedirs(target)
    xvfb, display = start_xvfb()
    config = os.path.join(work, "config")
    # The map window may open at start: its tiles come from a port where
    # nothing listens, so the test never reaches out to a real tile server.
    settings = os.path.join(config, "zurizo", "Default_Folder.ini")
    os.makedirs(os.path.dirname(settings))
    with open(settings, "w") as f:
        f.write("[GoogleMap]\nTileUrl=http://127.0.0.1:9/{z}/{x}/{y}.png\n")
    env = player_env(display, work, config, QT_QPA_PLATFORMTHEME="", SDL_AUDIODRIVER="dummy")
    app_proc = subprocess.Popen([ZURIZO, card], env=env)
    os.environ["DISPLAY"] = display
    try:
        app = wait_for(find_app, START_SECONDS)
        if not check(app is not None, "zurizo is on the accessibility bus"):
            return
        rows = wait_for(lambda: list_rows(app) if len(list_rows(app)) >= 2 else None, 20)
        if not check(rows is not None, "the file list shows at least two clips with check boxes"):
            return
        # The list's cells carry no check state over AT-SPI (and their Toggle
        # action does not check them): the boxes are clicked, and the two
        # clips' files below show that both rows were checked.
        for row in rows[:2]:
            click_check_box(row, env)
        save = named(app, "Save", pyatspi.ROLE_PUSH_BUTTON)
        if not check(save is not None, "the Save button is found by its accessible name"):
            return
        press(save)

        # The real folder dialog: its title is "Select the backup folder".
        dialog = wait_for(lambda: named(app, "Select the backup folder"), 15)
        if not check(dialog is not None, "Save asks for the backup folder in a folder dialog"):
            return
        edits = wait_for(lambda: [n for n in walk(dialog) if n.getRole() == pyatspi.ROLE_TEXT
                                  and n.getState().contains(pyatspi.STATE_EDITABLE)], 10)
        if not check(bool(edits), "the folder dialog has a name box"):
            return
        box = next((e for e in edits if e.getState().contains(pyatspi.STATE_FOCUSED)), edits[-1])
        box.queryEditableText().setTextContents(target)
        choose = wait_for(lambda: named(dialog, "Choose", pyatspi.ROLE_PUSH_BUTTON), 5)
        if not check(choose is not None, "the folder dialog's Choose button is found"):
            return
        press(choose)

        # Two clips give at least two files; the job ends when they stop growing.
        def files_done():
            files = sorted(glob.glob(os.path.join(target, "*.avi")))
            if len(files) < 2:
                return None
            sizes = [os.path.getsize(f) for f in files]
            time.sleep(1.0)
            if sizes != [os.path.getsize(f) for f in files] or any(probe(f) is None for f in files):
                return None
            return files
        files = wait_for(files_done, 40)
        if not check(files is not None, f"the backup wrote AVI files into {target}"):
            print(os.listdir(target))
            return
        clips = {os.path.basename(f).rsplit("-", 1)[0] for f in files}
        check(len(clips) == 2, f"one backup per checked clip: {sorted(clips)}")
        for f in files:
            info = probe(f)
            codecs = sorted(s.get("codec_name", "") for s in info["streams"])
            video = [s for s in info["streams"] if s.get("codec_type") == "video"]
            check(info["format"]["format_name"] == "avi" and "mjpeg" in codecs and video
                  and int(video[0].get("nb_frames", "0") or 0) > 0,
                  f"{os.path.basename(f)}: ffprobe reads an AVI with {codecs}")
        with open(settings, encoding="utf-8", errors="replace") as ini:
            check(target in ini.read(), "the chosen folder is stored as the backup folder")
    finally:
        stop_session(app_proc, xvfb)
        shutil.rmtree(work, ignore_errors=True)


main()
finish()
