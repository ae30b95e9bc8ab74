#!/usr/bin/env bash
# Every performance figure side by side with its peer, in one run, in
# alternating rounds (ours, peer, ours, peer, ...), printed as one table:
#   measure | ours | peer | ratio | goal
# Peers: mpv (playback CPU and memory, same file, same window size), ffmpeg
# (decode of the very same file), cp (backup throughput). Figures without a
# peer show "-" there and are judged against their own goal.
# usage: bench/compare.sh [BUILD_FOLDER] [SECONDS] [ROUNDS]
# PLAYBACK_ONLY=1 in the environment: only the playback rows (a quicker run).
set -euo pipefail
build=${1:-build}
seconds=${2:-30}
rounds=${3:-2}
here=$(cd "$(dirname "$0")" && pwd)
app="$build/src/app/zurizo"
cli="$build/src/cli/zurizo-cli"
work=$(mktemp -d)
rows="$work/rows"
: >"$rows"
cleanup() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

row() { printf '%s\t%s\t%s\t%s\t%s\n' "$@" >>"$rows"; }
median() { sort -g | awk '{v[NR]=$1} END {if (NR==0) print "-"; else print v[int((NR+1)/2)]}'; }
print_table() {
  echo "bench/compare.sh $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  echo "| measure | ours | peer | ratio | goal |"
  echo "|---|---|---|---|---|"
  awk -F'\t' '{printf "| %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5}' "$rows"
}

"$cli" make-demo-files "$work/files" --recordings 1 --seconds $((seconds + 10)) >/dev/null
file=$(ls "$work"/files/*.avi | head -n1)

# ---------------------------------------------------------------- playback
if command -v Xvfb >/dev/null && command -v mpv >/dev/null && [ -x "$app" ]; then
  exec 3<>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
  unset WAYLAND_DISPLAY
  mkdir -p "$work/alone/zurizo"
  # The player alone, like mpv: no map, no G-sensor window.
  printf '[GoogleMap]\nEnable=0\n[GSensor]\nEnable=0\n' >"$work/alone/zurizo/Default_Folder.ini"
  export XDG_STATE_HOME="$work/state" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy

  # CPU seconds and peak RSS of one run of SECONDS (from /proc just before
  # it is ended), and for ours the memory breakdown of its smaps_rollup.
  run_timed() {
    local name=$1; shift
    "$@" >/dev/null 2>"$work/$name.err" &
    local pid=$!
    sleep "$seconds"
    if [ -r "/proc/$pid/stat" ]; then
      [ "$name" = ours.small ] && cat "/proc/$pid/smaps_rollup" >"$work/ours.smaps" 2>/dev/null
      local ticks hwm
      ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
      hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
      echo "$(awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN{printf "%.2f", t/hz}') $hwm" \
        >>"$work/$name.cpu_rss"
    fi
    kill -INT "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  }
  # Each view of ours beside mpv in a window of the same size, in
  # alternating rounds: small (the view it starts in), medium and large.
  views=("small 640x360" "medium 848x480" "large 1280x720")
  for round in $(seq "$rounds"); do
    for entry in "${views[@]}"; do
      read -r view size <<<"$entry"
      XDG_CONFIG_HOME="$work/alone" run_timed "ours.$view" "$app" --view "$view" --play "$file"
      run_timed "mpv.$view" mpv --no-config --vo=x11 --ao=null --geometry="$size" --no-terminal "$file"
    done
  done
  goal_of() { [ "$1" = large ] && echo "<= 1.0" || echo "<= 0.5"; }
  for entry in "${views[@]}"; do
    read -r view size <<<"$entry"
    ours_cpu=$(cut -d' ' -f1 "$work/ours.$view.cpu_rss" | median)
    mpv_cpu=$(cut -d' ' -f1 "$work/mpv.$view.cpu_rss" | median)
    row "CPU s, ${seconds} s X1 playback, $view view ($size)" "$ours_cpu" "$mpv_cpu" \
      "$(awk -v a="$ours_cpu" -v b="$mpv_cpu" 'BEGIN{printf "%.2f", (b > 0 ? a / b : 0)}')" \
      "$(goal_of "$view")"
  done
  ours_rss=$(cut -d' ' -f2 "$work/ours.small.cpu_rss" | median)
  mpv_rss=$(cut -d' ' -f2 "$work/mpv.small.cpu_rss" | median)
  row "peak RSS MiB, player alone (small view)" "$((ours_rss / 1024))" "$((mpv_rss / 1024))" \
    "$(awk -v a="$ours_rss" -v b="$mpv_rss" 'BEGIN{printf "%.2f", (b > 0 ? a / b : 0)}')" "<= 1.3"
  if [ -s "$work/ours.smaps" ]; then
    breakdown=$(awk '/^(Rss|Anonymous|Pss_Anon|Pss_File|Shared_Clean|Private_Dirty):/ {printf "%s %d MiB; ", $1, $2/1024}' "$work/ours.smaps")
    row "memory of ours (smaps_rollup)" "$breakdown" "-" "-" "-"
  fi

  # Start to first picture, warm (the first run warms the caches).
  for run in 1 2 3 4; do
    XDG_CONFIG_HOME="$work/alone" ZURIZO_TRACE=1 timeout -s INT 6 "$app" --play "$file" 2>&1 |
      grep -m1 "first picture painted" | grep -o '[0-9]* ms' | cut -d' ' -f1 >>"$work/start" || true
  done
  start_ms=$(tail -n +2 "$work/start" | median)
  row "first picture after start, ms (warm)" "$start_ms" "-" "-" "<= 300"
  if [ -n "${PLAYBACK_ONLY:-}" ]; then
    print_table
    exit 0
  fi
else
  row "playback against mpv" "not run (needs Xvfb, mpv and $app)" "-" "-" "-"
fi

# ---------------------------------------------------------------- sync
sync_out=$("$here/sync_under_load.sh" "$build" 20 2)
worst() { grep -o '"av_offset_ms_worst":[-0-9.]*' | cut -d: -f2; }
sync_quiet=$(printf '%s\n' "$sync_out" | sed -n '/quiet/{n;p}' | worst)
sync_busy=$(printf '%s\n' "$sync_out" | sed -n '/busy/{n;p}' | worst)
row "sound vs picture, worst offset in 20 s at X1, ms" "${sync_quiet:--}" "-" "-" "within 40"
row "the same beside 2 busy processes, ms" "${sync_busy:--}" "-" "-" "within 40"

# ---------------------------------------------------------------- benches
bench_json() { "$build/bench/$1" --benchmark_format=json "${@:2}" 2>/dev/null; }
counter() {  # JSON, benchmark name prefix, counter
  python3 -c '
import json, sys
data = json.load(sys.stdin)
for b in data["benchmarks"]:
    if b["name"].startswith(sys.argv[1]) and sys.argv[2] in b:
        print("%.1f" % b[sys.argv[2]]); break
else:
    print("-")' "$2" "$3" <<<"$1"
}
time_ms() {
  python3 -c '
import json, re, sys
data = json.load(sys.stdin)
for b in data["benchmarks"]:
    if re.match(sys.argv[1], b["name"]):
        print("%.1f" % b["real_time"]); break
else:
    print("-")' "$2" <<<"$1"
}

# From SeekTo to the new position's picture decoded and published to the
# display (1280x720 recording and display): mean and worst of 20 seeks.
seek=$(bench_json seek_latency_bench)
for kind in "BM_SeekToFirstFrame|while playing|<= 50" "BM_SeekWhilePaused|while paused|<= 33"; do
  IFS='|' read -r name when goal <<<"$kind"
  row "seek to picture presented $when, ms (mean; worst of 20)" \
    "$(time_ms "$seek" "$name"); $(counter "$seek" "$name" worst_ms)" "-" "-" "$goal"
done

for round in $(seq "$rounds"); do
  bench_json decode_scale_bench --benchmark_min_time=2 >"$work/decode.$round.json"
done
decode=$(cat "$work/decode.$rounds.json")
for size in Full Half; do
  ours=$(counter "$decode" "BM_Ours${size}Size" fps_per_cpu_s)
  peer=$(counter "$decode" "BM_Ffmpeg${size}Size" fps_per_cpu_s)
  row "decode+colour+scale, $size size, frames per CPU-s (ffmpeg -threads 1, same file)" \
    "$ours" "$peer" "$(awk -v a="$ours" -v b="$peer" 'BEGIN{printf "%.2f", (b > 0 ? a / b : 0)}')" ">= 1"
done
row "half-size picture against a whole decode scaled down, PSNR dB" \
  "$(counter "$decode" BM_HalfSizePsnr psnr_db)" "-" "-" ">= 35"

backup=$(bench_json backup_bench --benchmark_filter=BackupAgainstCp 2>/dev/null || true)
if [ -n "$backup" ]; then
  b_ms=$(counter "$backup" "" backup_ms)
  c_ms=$(counter "$backup" "" cp_ms)
  row "backup of a clip, ms (cp of the same bytes)" "$b_ms" "$c_ms" \
    "$(awk -v a="$b_ms" -v b="$c_ms" 'BEGIN{printf "%.2f", (b > 0 ? a / b : 0)}')" "-"
fi

card=$(bench_json card_open_bench)
row "card open, 256 recordings, 1 ms per request, reader queueing 8 requests, ms" \
  "$(time_ms "$card" BM_OpenCard.*/queue_depth:8)" "-" "-" "< 100"
row "the same on a reader serving one request at a time, ms" \
  "$(time_ms "$card" BM_OpenCard.*/queue_depth:1)" "-" "-" "-"
row "device requests to mount and catalogue those 256 recordings" \
  "$(counter "$card" BM_OpenCard requests)" "-" "-" "few"
# Seek into the middle of a 3 GiB backup: ours against the same content as
# FFmpeg's own AVI muxer writes it (needs about 9 GiB free in $work). The
# goal is judged on the seek's own cost: a run seeking to the middle minus a
# run showing the first picture from the start (process start, probing and
# one decode count in both). Whole runs vary by tens of ms, so at least 5
# rounds.
if [ -x "$build/bench/odml_seek_bench" ] &&
  "$build/bench/odml_seek_bench" 3 "$work" "$((rounds > 5 ? rounds : 5))" >"$work/odml" 2>/dev/null; then
  while IFS='|' read -r measure ours peer ratio goal; do
    measure=$(echo "$measure" | sed 's/^ *//; s/ *$//')
    row "seek into a 3 GiB backup, peer FFmpeg's AVI muxer: $measure" "${ours// /}" \
      "${peer// /}" "${ratio// /}" "$(echo "$goal" | sed 's/^ *//')"
  done < <(grep -E '^(ffmpeg|mpv): ' "$work/odml")
else
  row "seek into a 3 GiB backup (OpenDML index)" "not run (odml_seek_bench)" "-" "-" "< 100 ms"
fi

print_table
