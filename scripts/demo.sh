#!/usr/bin/env bash
# Makes the built-in demo card (a sparse image) and shows what is on it.
set -euo pipefail
cli=${1:?zurizo-cli path}
image=${2:?image path}
mkdir -p "$(dirname "$image")"
rm -f "$image"
if "$cli" help 2>&1 | grep -q 'make-demo-card'; then
  "$cli" make-demo-card "$image"
  if "$cli" help 2>&1 | grep -q '^  list '; then
    "$cli" list "$image"
    exit 0
  fi
else
  truncate -s 8G "$image"
  "$cli" format "$image" --yes
fi
"$cli" card-info "$image"
