#!/usr/bin/env bash
# Takes the README's screenshot: the desktop player playing the demo card in
# a virtual X server (Xvfb), with its map and G-sensor views, captured after a
# few seconds (the map's page takes a moment to draw). The screen is wide
# enough for the map to sit beside the window; the picture is cut to the
# windows.
# usage: scripts/screenshot.sh [BUILD_FOLDER] [OUTPUT_PNG]
set -euo pipefail
build=${1:-build}
out=${2:-docs/screenshot.png}
app="$build/src/app/zurizo"
cli="$build/src/cli/zurizo-cli"
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (make deps)" >&2; exit 1; }
done
work=$(mktemp -d)
cleanup() {
  if [ -n "${app_pid:-}" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$cli" make-demo-card "$work/demo.img" >/dev/null
exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" SDL_AUDIODRIVER=dummy \
  QT_QPA_PLATFORM=xcb "$app" --play "$work/demo.img" &
app_pid=$!
window=$(xdotool search --sync --onlyvisible --name "ZURIZO Player" | head -n1)
# Let a few seconds of the recording play.
sleep 8
mkdir -p "$(dirname "$out")"
import -window root "$work/screen.png"
convert "$work/screen.png" -trim +repage "$out"
echo "screenshot: $out"
