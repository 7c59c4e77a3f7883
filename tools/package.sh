#!/usr/bin/env bash
# Makes the Debian package dist/vexilor_<version>_<arch>.deb with CPack, from the same install
# rules as cmake --install in Debian's layout for a game: the package preset, a Release build
# with prefix /usr in build-package/, without the tests and benchmarks, compiled with Debian's
# hardening flags (cmake/debian_build_flags.cmake). The version is the project's (the project()
# line of CMakeLists.txt); the dependencies come from the libraries the game links to.
# Installs what is missing for that first (tools/setup.sh package).
#
#   tools/package.sh    then: sudo apt install ./dist/vexilor_<version>_<arch>.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
"$root/tools/setup.sh" package

# shellcheck source=tools/common.sh
source "$root/tools/common.sh"
build=build-package
# Only what the package holds: the game with its data files, and the compressed documents.
preset_build package
# The same commit makes the same package, byte for byte: the archive's times are the last
# commit's, not the build's (SOURCE_DATE_EPOCH, the reproducible-builds convention, which CPack
# follows). One given by the caller is kept; outside a git clone there is none to take.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch="$(git -C "$root" log -1 --format=%ct 2>/dev/null)"; then
  export SOURCE_DATE_EPOCH="$epoch"
fi
rm -f "$build"/vexilor_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
mkdir -p dist
rm -f dist/vexilor_*.deb
mv "$build"/vexilor_*.deb dist/
ls dist/vexilor_*.deb
