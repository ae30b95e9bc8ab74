#!/usr/bin/env bash
# Makes the built-in demo card (a sparse image), lists its clips and plays
# them headless for a few seconds with the sync statistics.
set -euo pipefail
cli=${1:?zurizo-cli path}
image=${2:?image path}
mkdir -p "$(dirname "$image")"
rm -f "$image"
"$cli" make-demo-card "$image"
"$cli" list "$image"
# No sound card or display needed: SDL's dummy driver takes the sound.
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$cli" play "$image" --seconds 8 --stats
