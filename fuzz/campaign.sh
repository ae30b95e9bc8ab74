#!/usr/bin/env bash
# The fuzz campaign: runs each target of a fuzz build in turn (one process at
# a time) for SECONDS, then merges what it found into the kept, minimised
# corpus fuzz/corpus/<target>. Crashes are kept as fuzz/findings/<target>-*.
# Prints one line per target: executions, coverage (edges), corpus size,
# findings, and the CPU seconds it used; the same lines go to
# fuzz/campaign-<date>.tsv.
#
#   fuzz/campaign.sh BUILD_DIR SECONDS [TARGET...]
#   (build with `make fuzz-smoke` first, or the same cmake configuration)
#
# With BUDGET=cpu, SECONDS counts the CPU time of the target and its forked
# children instead of wall time, so a campaign run at low priority beside
# other work still gives each target its full share. LANES=N runs N targets
# side by side.
set -uo pipefail
build=${1:?usage: campaign.sh BUILD_DIR SECONDS [TARGET...]}
seconds=${2:?usage: campaign.sh BUILD_DIR SECONDS [TARGET...]}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/targets.sh"
seeds="$build/fuzz-seeds"
[ -d "$seeds" ] || "$build/fuzz/make_fuzz_seeds" "$seeds"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for bin in "$build"/fuzz/fuzz_*; do targets+=("$(basename "$bin")"); done
fi
# Targets that write scratch images per input write them into memory, each
# target into a folder of its own that goes when it ends.
scratch=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
budget=${BUDGET:-wall}
lanes=${LANES:-1}
report="$here/campaign-$(date +%Y%m%d-%H%M).tsv"
printf "target\tbudget\tseconds\tcpu_seconds\texecutions\tedges\tfeatures\tcorpus\tfindings\n" |
  tee "$report"
mkdir -p "$here/findings"

# CPU seconds used so far by process group $1: the live processes' own time
# plus what their reaped children used (clock ticks in /proc/PID/stat; the
# fields are counted after the command name, which may hold spaces).
group_cpu_seconds() {
  local pgid=$1 ticks=0 stat line fields
  for stat in /proc/[0-9]*/stat; do
    { line=$(<"$stat"); } 2>/dev/null || continue
    read -r -a fields <<<"${line##*) }"
    [ "${fields[2]}" = "$pgid" ] || continue
    ticks=$((ticks + fields[11] + fields[12] + fields[13] + fields[14]))
  done
  echo $((ticks / $(getconf CLK_TCK)))
}

# Runs "${@:3}" in its own process group, its output to $2, until it ends or
# has used $1 CPU seconds; prints the CPU seconds it used.
run_with_cpu_budget() {
  local limit=$1 log=$2
  shift 2
  setsid "$@" >"$log" 2>&1 &
  local pid=$! used=0
  while kill -0 "$pid" 2>/dev/null; do
    sleep 5
    used=$(group_cpu_seconds "$pid")
    if [ "$used" -ge "$limit" ]; then
      # TERM, not INT: a background job of a script starts with SIGINT
      # ignored, and libFuzzer ends as cleanly on TERM (final stats printed).
      kill -TERM -- "-$pid" 2>/dev/null
      break
    fi
  done
  wait "$pid" 2>/dev/null
  echo "$used"
}

run_target() {
  local name=$1
  bin="$build/fuzz/$name"
  kept="$here/corpus/$name"
  work="$build/fuzz-campaign/$name"
  mkdir -p "$kept" "$work"
  dirs=("$work" "$kept")
  [ -d "$seeds/$name" ] && dirs+=("$seeds/$name")
  log="$build/fuzz-campaign/$name.log"
  local wall=$seconds
  # Under a CPU budget the wall limit is only a backstop.
  [ "$budget" = cpu ] && wall=$((seconds * 20))
  local fuzz=(env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    "$bin" -max_total_time="$wall" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -ignore_crashes=1 -fork=1 $(fuzz_options "$here" "$name")
    -artifact_prefix="$here/findings/$name-" "${dirs[@]}")
  local cpu
  local tmp
  tmp=$(mktemp -d "$scratch/zr-campaign-$name.XXXXXX")
  export TMPDIR=$tmp
  if [ "$budget" = cpu ]; then
    cpu=$(run_with_cpu_budget "$seconds" "$log" "${fuzz[@]}")
  else
    local start=$SECONDS
    "${fuzz[@]}" >"$log" 2>&1
    cpu="~$((SECONDS - start))"
  fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | awk '{s+=$2} END {print s+0}')
  if [ "$execs" = "0" ]; then
    execs=$(grep -o 'exec/s[^#]*#[0-9]*\|#[0-9]*' "$log" | tail -1 | tr -dc 0-9)
  fi
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  features=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  # Keep a minimised corpus: what covers the same features, smallest first.
  merged="$build/fuzz-campaign/$name.merged"
  rm -rf "$merged"
  mkdir -p "$merged"
  "$bin" -merge=1 $(fuzz_options "$here" "$name") "$merged" "$kept" "$work" >"$log.merge" 2>&1 &&
    rm -rf "$kept" && mv "$merged" "$kept"
  rm -rf "$tmp"
  corpus=$(ls "$kept" | wc -l)
  findings=$(ls "$here/findings" | grep -c "^$name-" || true)
  printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n" "$name" "$budget" "$seconds" "$cpu" \
    "${execs:-0}" "${edges:-?}" "${features:-?}" "$corpus" "$findings" | tee -a "$report"
}

# Targets go out in turn to LANES parallel lanes.
for ((lane = 0; lane < lanes; ++lane)); do
  (
    for ((i = lane; i < ${#targets[@]}; i += lanes)); do run_target "${targets[$i]}"; done
  ) &
done
wait
