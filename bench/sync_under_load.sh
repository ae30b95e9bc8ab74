#!/usr/bin/env bash
# Sound against picture in real time on a loaded machine: headless play of
# the demo card at X1 beside two busy processes this script starts itself
# (one per core of a 2-core machine), and once without them. Prints the
# play command's figures: worst and mean offset of each second's flash frame
# from its click, frames presented, late and dropped.
# usage: bench/sync_under_load.sh [BUILD_FOLDER] [SECONDS] [BUSY_PROCESSES]
set -euo pipefail
build=${1:-build}
seconds=${2:-20}
busy=${3:-2}
cli="$build/src/cli/zurizo-cli"
work=$(mktemp -d)
load_pids=()
stop_load() {
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  load_pids=()
}
trap 'stop_load; rm -rf "$work"' EXIT

"$cli" make-demo-card "$work/demo.img" --size 4G --recordings 3 --seconds $(((seconds + 7) / 2)) \
  >/dev/null

play() {
  SDL_AUDIODRIVER=dummy "$cli" play "$work/demo.img" --seconds "$seconds" --json
}

echo "== quiet"
play
echo "== beside $busy busy processes"
for _ in $(seq "$busy"); do
  bash -c 'while :; do :; done' &
  load_pids+=($!)
done
play
stop_load
