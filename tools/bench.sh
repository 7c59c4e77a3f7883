#!/usr/bin/env bash
# Builds the benchmarks in Release into build-bench/ (the bench preset) and runs them all,
# printing their figures: the cost of a frame, frame pacing and memory on SDL's dummy drivers,
# the cost of a frame of play in a real X window (at its first size and resized up to
# 1920 x 1080), and start-up in process and (with a private Xvfb) in a real X window and from
# exec of the real program.
# The figures count whatever else the machine is doing: run it on a quiet machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"

if [ ! -f "$build/CMakeCache.txt" ]; then
  # The first time: install whatever is missing (this also builds build/).
  "$root/tools/setup.sh"
fi
# shellcheck source=tools/common.sh
source "$root/tools/common.sh"
preset_build bench

cd "$build/bench"
echo "== uptime: $(uptime)"
echo "== frame cost"
./vexilor_frame_cost_bench --benchmark_min_time=1
echo "== frame cost in an X window (Xvfb), at the first size and resized"
SDL_VIDEODRIVER=x11 xvfb-run --auto-servernum --server-args="-screen 0 1920x1080x24 -noreset" \
  ./vexilor_frame_cost_bench --benchmark_min_time=1 --benchmark_filter='BM_FramePlay'
echo "== frame pacing"
./vexilor_frame_pacing_bench 1200
echo "== start-up"
./vexilor_startup_bench 20
echo "== memory"
./vexilor_memory_bench 100000
