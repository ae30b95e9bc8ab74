#!/usr/bin/env bash
# Soak run (not in CI): plays the demo card for MINUTES (default 30) with a
# speed change, seek or recording switch every 3 s, and records the resident
# memory, the allocator's memory in use (large buffers count whole, touched
# or not), thread count and the worst A/V offset of the stretches played at
# X1 every 10 s into soak-<date>.tsv. Ends with the first and last figures
# and the largest ones; flat curves and offsets within 40 ms are the goal. A
# stretch off by more is named on stderr with the action it followed.
#
#   scripts/soak.sh path/to/zurizo-cli [MINUTES] [CARD_IMAGE]
set -euo pipefail
cli=${1:?usage: soak.sh ZURIZO_CLI [MINUTES] [CARD_IMAGE]}
minutes=${2:-30}
card=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$card" ]; then
  card="$work/demo.img"
  "$cli" make-demo-card "$card" >/dev/null
fi
out="soak-$(date +%Y%m%d-%H%M).tsv"
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$cli" soak "$card" --minutes "$minutes" | tee "$out"
awk -F'\t' 'NR == 2 { first_rss = $2; first_threads = $3; first_heap = $7 }
            NR > 1 { last_rss = $2; last_threads = $3; last_heap = $7; if ($2 > max_rss) max_rss = $2;
                     if ($7 > max_heap) max_heap = $7
                     if ($3 > max_threads) max_threads = $3
                     if ($6 != "-") { pairs += $5; o = $6 < 0 ? -$6 : $6; if (o > worst) worst = o } }
            END { printf "rss KiB: first %d, last %d, max %d; threads: first %d, last %d, max %d\n",
                         first_rss, last_rss, max_rss, first_threads, last_threads, max_threads
                  printf "heap in use KiB: first %d, last %d, max %d\n", first_heap, last_heap, max_heap
                  printf "A/V offset at X1: %d flash/click pairs, worst %.1f ms\n", pairs, worst }' "$out"
