#!/usr/bin/env bash
# Builds the game for 64-bit Windows and packs it, on a Debian 12 machine with nothing but the
# project:
#
#   tools/windows.sh    dist/vexilor-<version>-windows-x64.zip        (unpack, double-click)
#                       dist/vexilor-<version>-windows-x64-setup.exe  (installs for the player)
#
# Everything missing is installed from Debian first: the mingw-w64 cross compilers, NSIS for
# the installer, icoutils for the program's icon, Wine and a virtual display for the tests
# (tests/windows/). The SDL family is built once per machine from Debian's sources
# (tools/windows-deps.sh), the program through the windows preset into build-windows/, and its
# folder installed into build-windows/package/vexilor-<version>/, which
# packaging/windows/package.py zips and makes the installer of. The same commit makes the same
# zip and installer, byte for byte: every time in them is the last commit's (SOURCE_DATE_EPOCH;
# one given by the caller is kept).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
source tools/common.sh

install_missing cmake make ccache python3 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  nsis icoutils wine wine64 xvfb xauth xdotool python3-pil
need_font
tools/windows-deps.sh build-windows/deps
VEXILOR_JOBS="${VEXILOR_WINDOWS_JOBS:-2}" preset_build windows

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)"
folder="build-windows/package/vexilor-$version"
rm -rf build-windows/package
cmake --install build-windows --prefix "$folder" >/dev/null

if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch="$(git -C "$root" log -1 --format=%ct 2>/dev/null)"; then
  export SOURCE_DATE_EPOCH="$epoch"
fi
mkdir -p dist
rm -f dist/vexilor-*-windows-x64.zip dist/vexilor-*-windows-x64-setup.exe
python3 packaging/windows/package.py "$folder" --version "$version" \
  --icon build-windows/src/vexilor.ico --out dist
