#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a short time on its seeds (the
# generated ones, the campaign's kept corpus in fuzz/corpus/<target> and any
# in fuzz/seeds/<target>), with the target's dictionary. Fails on the first
# crash.
set -euo pipefail
build=${1:?usage: smoke.sh BUILD_DIR [SECONDS]}
seconds=${2:-15}
here=$(cd "$(dirname "$0")" && pwd)
seeds="$build/fuzz-seeds"
rm -rf "$seeds"
"$build/fuzz/make_fuzz_seeds" "$seeds"
source "$here/targets.sh"
for bin in "$build"/fuzz/fuzz_*; do
  name=$(basename "$bin")
  work="$build/fuzz-corpus/$name"
  mkdir -p "$work"
  dirs=("$work")
  # Generated seeds exist for the binary formats; the settings target starts
  # from the text files in fuzz/seeds.
  [ -d "$seeds/$name" ] && dirs+=("$seeds/$name")
  [ -d "$here/corpus/$name" ] && dirs+=("$here/corpus/$name")
  [ -d "$here/seeds/$name" ] && dirs+=("$here/seeds/$name")
  echo "fuzz-smoke: $name for ${seconds}s"
  status=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    $(fuzz_options "$here" "$name") \
    -artifact_prefix="$build/fuzz-artifacts-" "${dirs[@]}" >"$work.log" 2>&1 || status=$?
  tail -n 8 "$work.log"
  if [ "$status" -ne 0 ]; then
    grep -m 40 -A 30 "ERROR\|SUMMARY\|runtime error" "$work.log" || true
    echo "fuzz-smoke: $name failed (log: $work.log)"
    exit 1
  fi
done
echo "fuzz-smoke: all targets ran clean"
