#!/usr/bin/env bash
# Builds the libraries the game links on Windows (SDL2 with SDL2main, SDL2_image, SDL2_mixer,
# SDL2_ttf, freetype, and nlohmann-json's headers) from Debian's own source packages, of the
# versions the desktop build uses, with Debian's mingw-w64 cross compilers for 64-bit Windows
# (cmake/windows-x64.cmake), static, into one prefix, once per machine:
#
#   tools/windows-deps.sh [LINK]     LINK (build-windows/deps) is made a link to the prefix
#   tools/windows-deps.sh --key      prints what the prefix is built from, and nothing else
#
# The prefix is kept outside the clone, in ${XDG_CACHE_HOME:-~/.cache}/vexilor/windows-deps/,
# under a key made of everything that decides what is built: the source packages' versions, the
# cross compilers' and tools' versions, this script, the scripts it sources and the toolchain
# file, and the flags taken from the environment. It is built in a folder of its own, moved
# into place when whole, under a lock (tools/cached-folder.sh), as the browser's are
# (tools/web-deps.sh); the sources come through a private apt configuration
# (tools/deb-sources.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/common.sh
source tools/cached-folder.sh
source tools/deb-sources.sh

toolchain="$PWD/cmake/windows-x64.cmake"
# The cross compilers (the posix thread variant) and binutils, with the C runtime's headers and
# libraries they build against.
cross_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev)
deb_jobs="${VEXILOR_WINDOWS_JOBS:-2}"

# Prints the key: one line for each thing that decides what is built.
key() {
  local package file variable
  while read -r package; do
    echo "source: $package"
  done < <(deb_source_versions "${sdl_dev_packages[@]}" 2>/dev/null)
  for package in "${cross_packages[@]}"; do
    echo "tool: $package=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null)"
  done
  echo "cmake: $(cmake --version 2>/dev/null | head -n 1)"
  for file in tools/windows-deps.sh tools/common.sh tools/cached-folder.sh tools/deb-sources.sh \
    cmake/windows-x64.cmake; do
    echo "script: $file $(sha256sum "$file" | cut -d' ' -f1)"
  done
  for variable in CFLAGS CXXFLAGS CPPFLAGS LDFLAGS; do
    echo "environment: $variable=${!variable-}"
  done
}

case "${1:-}" in
  --key)
    key
    exit 0
    ;;
  --build-into)
    # Run by cached_folder with the folder to build into.
    prefix="$2"
    ;;
  *)
    link="${1:-build-windows/deps}"
    install_missing cmake make dpkg-dev "${cross_packages[@]}" "${sdl_dev_packages[@]}"
    cache="${XDG_CACHE_HOME:-$HOME/.cache}/vexilor/windows-deps"
    cached_folder "$cache" "$(key)" "$PWD/tools/windows-deps.sh" --build-into
    point_link "$link" "$cached_folder_path"
    echo "Windows libraries in $cached_folder_path"
    exit 0
    ;;
esac

# From here on: building into the fresh folder $prefix, with sources and build trees beside it
# (removed at the end; a killed run's are removed by the next, as its prefix is).
work="$prefix.work"
trap 'rm -rf "$work"' EXIT
mapfile -t sources < <(deb_source_versions "${sdl_dev_packages[@]}")
echo "Building for Windows: ${sources[*]}"
deb_sources_fetch "$work" "${sources[@]}"

# Release, with the sources' folder left out of what the libraries carry (the file names that
# SDL's assertions and error messages hold): the game's program is the same whoever built them.
deb_cmake=(cmake -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_C_FLAGS=-ffile-prefix-map=$work/src/=" "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$work/src/=")
build() {
  deb_source_build "$work" "$prefix" "$@"
}
# keep_licences SOURCE FILE...: the licence texts of a library the program carries, from its
# sources, with Debian's record of every file's copyright and licence (debian/copyright), into
# PREFIX/share/licenses/SOURCE/, for the zip and the installer.
keep_licences() {
  local name="$1" file
  shift
  mkdir -p "$prefix/share/licenses/$name"
  for file in "$@" debian/copyright; do
    cp "$work/src/$name/$file" "$prefix/share/licenses/$name/"
  done
}

# SDL as Windows builds it, static, with SDL2main (the WinMain that calls the game's main): the
# window and its renderers, audio, and the game controllers (XInput, DirectInput, Windows.Gaming.Input
# and HID pads), which the game reads.
build libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF
# FreeType reads the game's one font, a TrueType font: none of the compressed or colour formats
# that would need zlib, bzip2, libpng, HarfBuzz or Brotli.
build freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
build libsdl2-ttf -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF
build libsdl2-image "${sdl_image_png_only[@]}"
build libsdl2-mixer "${sdl_mixer_wav_only[@]}"
build nlohmann-json3 -DJSON_BuildTests=OFF -DJSON_Install=ON
keep_licences libsdl2 LICENSE.txt
keep_licences freetype docs/FTL.TXT
keep_licences libsdl2-ttf LICENSE.txt
keep_licences libsdl2-image LICENSE.txt
keep_licences libsdl2-mixer LICENSE.txt
keep_licences nlohmann-json3 LICENSE.MIT
echo "Windows libraries built"
