#!/usr/bin/env bash
# Whole-process figures of the desktop player under Xvfb:
#  1. start to first decoded picture on the demo card (cold: first run after
#     dropping nothing but our own caches is not possible unprivileged, so the
#     first run of this script counts as cold, the next ones as warm);
#  2. the longest UI-thread stall during X1 and X5 playback of a 1280x720
#     recording in view mode 2;
#  3. CPU time and peak RSS for 60 s of X1 playback of that recording, beside
#     mpv playing the same file in a window of the same size.
# usage: bench/app/app_vs_mpv.sh [BUILD_FOLDER] [SECONDS]
set -euo pipefail
build=${1:-build}
seconds=${2:-60}
app="$build/src/app/zurizo"
cli="$build/src/cli/zurizo-cli"
work=$(mktemp -d)
cleanup() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$cli" make-demo-card "$work/demo.img" >/dev/null
"$cli" make-demo-files "$work/files" --recordings 1 --seconds $((seconds + 10)) >/dev/null
file=$(ls "$work"/files/*.avi | head -n1)

exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" QT_QPA_PLATFORM=xcb
# The map's tiles come from a port nobody listens on: nothing leaves the machine.
mkdir -p "$work/config/zurizo" "$work/alone/zurizo"
printf '[GoogleMap]\nTileUrl=http://127.0.0.1:9/{z}/{x}/{y}.png\n' \
  >"$work/config/zurizo/Default_Folder.ini"
printf '[GoogleMap]\nEnable=0\n[GSensor]\nEnable=0\n' >"$work/alone/zurizo/Default_Folder.ini"

echo "== start to first decoded picture (demo card)"
for run in cold warm warm; do
  line=$(ZURIZO_TRACE=1 SDL_AUDIODRIVER=dummy timeout -s INT 6 "$app" --play "$work/demo.img" 2>&1 |
         grep -m1 "first picture painted" || true)
  echo "$run: ${line:-no picture}"
done

echo "== longest UI-thread stall, view mode 2, 1280x720"
for speed in 4 8; do
  # Ended by Escape, so the probe prints its figure.
  ZURIZO_UI_STALL_PROBE=1 SDL_AUDIODRIVER=dummy "$app" --play --speed "$speed" "$file" \
    2>"$work/stall.err" &
  pid=$!
  sleep 15
  window=$(xdotool search --name "ZURIZO Player" | head -n1)
  xdotool windowfocus --sync "$window" key Escape
  wait "$pid" || true
  echo "speed index $speed: $(grep ui-stall "$work/stall.err" || echo no figure)"
done

echo "== ${seconds} s of X1 playback: CPU time and peak RSS"
measure() {
  local name=$1; shift
  /usr/bin/time -f "$name: %U s user, %S s system, %M KiB peak RSS" \
    timeout -s INT "$seconds" "$@" >/dev/null 2>"$work/$name.err" || true
  grep "peak RSS" "$work/$name.err"
}
# The player as it starts (map and G-sensor windows open), and the player
# alone, like mpv.
SDL_AUDIODRIVER=dummy measure zurizo "$app" --play "$file"
XDG_CONFIG_HOME="$work/alone" SDL_AUDIODRIVER=dummy measure zurizo-alone "$app" --play "$file"
measure mpv mpv --no-config --vo=x11 --ao=null --geometry=640x360 --no-terminal "$file"
