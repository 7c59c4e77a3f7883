#!/usr/bin/env bash
# Sets up and builds what is missing, then plays the game.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/setup.sh"
cd "$root/build/game"
exec ./vexilor
