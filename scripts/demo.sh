#!/usr/bin/env bash
# Makes the built-in demo card (a sparse image) and opens it in the desktop
# player, playing. Without a display it lists the card's clips and plays
# them headless for a few seconds with the sync statistics.
set -euo pipefail
cli=${1:?zurizo-cli path}
image=${2:?image path}
app=${3:-}
mkdir -p "$(dirname "$image")"
rm -f "$image"
"$cli" make-demo-card "$image"
if [ -n "$app" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$app" --play "$image"
fi
if [ -n "$app" ]; then
  echo "demo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): playing headless instead"
fi
"$cli" list "$image"
# No sound card or display needed: SDL's dummy driver takes the sound.
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$cli" play "$image" --seconds 8 --stats
