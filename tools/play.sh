#!/usr/bin/env bash
# Installs what building and running the game needs and is missing, builds the game alone into
# build-play/ (Release, without the tests and benchmarks), then plays it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/setup.sh" play
cd "$root/build-play/game"
exec ./vexilor
