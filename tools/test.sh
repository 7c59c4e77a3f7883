#!/usr/bin/env bash
# Sets up and builds what is missing, then runs every test: unit, behaviour and window tests.
# The window tests run the real game in a virtual X display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/setup.sh"
cd "$root"
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
  ctest --test-dir build --output-on-failure --parallel "$(nproc)"
