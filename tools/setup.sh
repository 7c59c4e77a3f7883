#!/usr/bin/env bash
# Installs whatever the build needs and is missing, then configures and builds into build/.
# Safe to run again: it installs, configures and rebuilds only what is missing or stale.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake make g++ pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev
  nlohmann-json3-dev libgtest-dev libbenchmark-dev libpng-dev
  xvfb xauth xdotool libx11-dev libxtst-dev
  # tools/test.sh: clang with libFuzzer's runtime for the fuzzer build, and llvm-symbolizer to
  # name the functions in its reports (the sanitizer build uses g++'s own runtimes)
  clang libclang-rt-14-dev llvm
)
# Node.js and npm may come from elsewhere (NodeSource's nodejs bundles npm and conflicts with
# Debian's npm package); Debian's npm is asked for only when there is no npm at all.
if ! command -v npm >/dev/null 2>&1; then
  packages+=(npm)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -f node_modules/source-code-pro/TTF/SourceCodePro-Medium.ttf ]; then
  npm ci --no-audit --no-fund
fi

if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build --parallel "$(nproc)"
