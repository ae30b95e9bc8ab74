"""What the desktop-session tests share: a private X server, finding the
player and its controls on the accessibility bus (AT-SPI), the checks and
waits, and reading screenshots."""
import os
import subprocess
import sys
import time

import pyatspi

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def wait_for(fn, seconds=20.0):
    """fn's first true value within `seconds`, else None."""
    end = time.time() + seconds
    while time.time() < end:
        try:
            value = fn()
            if value:
                return value
        except Exception:  # the tree changes under us while the app starts
            pass
        time.sleep(0.2)
    return None


def finish():
    """Exit status of the test: 1 when a check failed."""
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        sys.exit(1)


def region_stats(png, x, y, w, h):
    """Mean and spread of the grey levels of a screenshot region (0..1)."""
    out = subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-colorspace",
                          "gray", "-format", "%[fx:mean] %[fx:standard_deviation]", "info:"],
                         capture_output=True, text=True, check=True).stdout.split()
    return float(out[0]), float(out[1])


def region_pixels(png, x, y, w, h):
    """The RGB pixels of a screenshot region, row by row: (width, height, bytes)."""
    ppm = subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8",
                          "ppm:-"], capture_output=True, check=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:  # P6, width, height, maximum; then one space
        while ppm[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[pos:end])
        pos = end
    return int(fields[1]), int(fields[2]), ppm[pos + 1:]


def start_xvfb(size="1280x1024", extra=()):
    """A private X server; `extra` adds to its arguments (say, an extension off)."""
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size + "x24",
                             "-nolisten", "tcp", *extra], pass_fds=[write_fd])
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_fd, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_fd)
    return xvfb, ":" + number.decode().strip()


def player_env(display, work, config, **extra):
    """The player's environment: our X server with accessibility on, its
    settings in `config` and its state under `work`; `extra` adds to it."""
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
               XDG_CONFIG_HOME=config, XDG_STATE_HOME=os.path.join(work, "state"),
               LANG="en_US.UTF-8", **extra)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


# How long a starting player may take to appear on the accessibility bus: a
# start that takes a second on a quiet machine can take far longer beside
# other builds and test runs.
START_SECONDS = 90


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "zurizo":
            return app
    return None


def named(root, name, role=None):
    for node in walk(root):
        if node.name == name and (role is None or node.getRole() == role):
            return node
    return None


def extents(node):
    """A node's box on the screen: (x, y, width, height)."""
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def press(node):
    """Runs a button's press action (its first action when none is named so)."""
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            return action.doAction(i)
    return action.doAction(0)


def view_window(app, name):
    """A view window such as "Map" or "G-Sensor" (its button in the control
    bar has the same name)."""
    for node in walk(app):
        if node.name == name and node.getRole() != pyatspi.ROLE_PUSH_BUTTON:
            return node
    return None


def make_demo_card(cli, card, recordings, seconds):
    """A 4 GB demo card image with `recordings` recordings of `seconds` each."""
    subprocess.run([cli, "make-demo-card", card, "--size", "4G", "--recordings", str(recordings),
                    "--seconds", str(seconds)], check=True, stdout=subprocess.DEVNULL)


def quit_with_ctrl_q(app_proc, env):
    """Ctrl+Q ends the program with exit code 0 (checked)."""
    subprocess.run(["xdotool", "key", "ctrl+q"], env=env, check=True)
    try:
        code = app_proc.wait(15)
    except subprocess.TimeoutExpired:
        code = None
    check(code == 0, f"Ctrl+Q ends the program (exit code {code})")


def stop_session(app_proc, xvfb):
    """Ends the player (when still running) and the X server."""
    if app_proc.poll() is None:
        app_proc.kill()
    app_proc.wait()
    xvfb.terminate()
    xvfb.wait()
