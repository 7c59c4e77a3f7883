#!/usr/bin/env bash
# Installs whatever one use of the tree needs and is missing, then configures and builds for it.
#
#   tools/setup.sh           the tests (tools/test.sh): everything, built into build/
#   tools/setup.sh play      the game alone (tools/play.sh): built in Release into build-play/
#   tools/setup.sh package   what tools/package.sh needs to make the Debian package; no build
#
# Each tree is configured through its preset (CMakePresets.json: play, test), every time.
# Safe to run again: it installs, configures and rebuilds only what is missing or stale.
set -euo pipefail
cd "$(dirname "$0")/.."
use="${1:-test}"

# What building and running the game needs; ccache keeps the compiled objects between builds
# and clones.
game_packages=(
  cmake make g++ pkg-config ccache
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev
  nlohmann-json3-dev libpng-dev
)
# Making the package: dpkg-shlibdeps (dpkg-dev, which finds the programs with file) works out
# its dependencies from the linked libraries.
package_packages=(dpkg-dev file)
# The tests, besides the game's: GoogleTest and Google Benchmark, libacl to set the record's
# access lists, a virtual X server driven through XTEST with setxkbmap to give it other keyboard
# layouts (x11-xkb-utils), the package's checks (man-db for
# man -w), and clang with llvm-symbolizer for the fuzzer build (the sanitizer build uses g++'s
# own runtimes). libFuzzer's runtime is added below, for the clang that is installed.
test_packages=(
  libgtest-dev libbenchmark-dev libacl1-dev
  xvfb xauth xdotool x11-xkb-utils libx11-dev libxtst-dev
  lintian appstream desktop-file-utils man-db
  clang llvm
)

case "$use" in
  play) packages=("${game_packages[@]}") ;;
  package) packages=("${game_packages[@]}" "${package_packages[@]}") ;;
  test) packages=("${game_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: tools/setup.sh [test|play|package]" >&2
    exit 2
    ;;
esac
# shellcheck source=tools/common.sh
source tools/common.sh

install_missing "${packages[@]}"

if [ "$use" = test ]; then
  # libFuzzer's runtime comes with clang's own version (libclang-rt-14-dev for clang 14), or
  # under the unversioned name where a release has one.
  clang_major="$(clang -dumpversion | cut -d. -f1)"
  fuzz_runtime="libclang-rt-$clang_major-dev"
  if ! installed "$fuzz_runtime" && ! apt-cache show "$fuzz_runtime" >/dev/null 2>&1; then
    if [ "$updated" = false ]; then
      "${sudo[@]}" apt-get update -qq
      updated=true
    fi
    apt-cache show "$fuzz_runtime" >/dev/null 2>&1 || fuzz_runtime=libclang-rt-dev
  fi
  install_missing "$fuzz_runtime"
fi

need_font

case "$use" in
  play) preset_build play ;;
  # The tests and benchmarks are asked for by name (the preset sets them ON), so that a missing
  # piece stops here instead of leaving them out.
  test) preset_build test ;;
esac
