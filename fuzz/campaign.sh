#!/usr/bin/env bash
# The fuzz campaign: runs each target of a fuzz build in turn (one process at
# a time) for SECONDS, then merges what it found into the kept, minimised
# corpus fuzz/corpus/<target>. Crashes are kept as fuzz/findings/<target>-*.
# Prints one line per target: executions, coverage (edges), corpus size,
# findings; the same lines go to fuzz/campaign-<date>.tsv.
#
#   fuzz/campaign.sh BUILD_DIR SECONDS [TARGET...]
#   (build with `make fuzz-smoke` first, or the same cmake configuration)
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
report="$here/campaign-$(date +%Y%m%d-%H%M).tsv"
printf "target\tseconds\texecutions\tedges\tfeatures\tcorpus\tfindings\n" | tee "$report"
mkdir -p "$here/findings"
for name in "${targets[@]}"; do
  bin="$build/fuzz/$name"
  kept="$here/corpus/$name"
  work="$build/fuzz-campaign/$name"
  mkdir -p "$kept" "$work"
  dirs=("$work" "$kept")
  [ -d "$seeds/$name" ] && dirs+=("$seeds/$name")
  log="$build/fuzz-campaign/$name.log"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -ignore_crashes=1 -fork=1 $(fuzz_options "$here" "$name") \
    -artifact_prefix="$here/findings/$name-" "${dirs[@]}" >"$log" 2>&1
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
  corpus=$(ls "$kept" | wc -l)
  findings=$(ls "$here/findings" | grep -c "^$name-" || true)
  printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\n" "$name" "$seconds" "${execs:-0}" "${edges:-?}" \
    "${features:-?}" "$corpus" "$findings" | tee -a "$report"
done
