#!/usr/bin/env bash
# MP4 export speed: a 1280x720 minute of the demo recordings exported with
# the date stamp, speed and position burned in, beside ffmpeg's own
# transcode of the same file (MJPEG to H.264 veryfast and AAC) as the
# yardstick. Prints the wall time of each and its ratio to real time (the
# goal of the export is 0.5 or less on 2 cores).
# usage: bench/export_speed.sh [BUILD_FOLDER] [SECONDS]
set -euo pipefail
build=${1:-build}
seconds=${2:-60}
cli="$build/src/cli/zurizo-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cli" make-demo-files "$work/drive" --recordings 1 --seconds "$seconds" >/dev/null
file=$(ls "$work"/drive/*.avi | head -1)

# Wall and CPU seconds of a command: "real user+sys".
measure() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ print $1, $2 + $3 }'
}
report() {
  awk -v r="$1" -v c="$2" -v s="$seconds" 'BEGIN {
    printf "%.1f s wall (%.3f of real time), %.1f CPU-s (%.3f of real time on 2 cores)\n",
           r, r / s, c, c / s / 2 }'
}

read -r export_wall export_cpu < <(measure "$cli" export "$work/drive" --clips 1 --out "$work/share.mp4")
read -r peer_wall peer_cpu < <(measure ffmpeg -v error -y -i "$file" -c:v libx264 -preset veryfast \
  -crf 23 -pix_fmt yuv420p -c:a aac -movflags +faststart "$work/peer.mp4")

echo "cores: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "zurizo-cli export (stamp, speed, position): $(report "$export_wall" "$export_cpu")"
echo "ffmpeg transcode (no overlay):              $(report "$peer_wall" "$peer_cpu")"
ffprobe -v error -show_entries format=duration -of default=nw=1 "$work/share.mp4"
