#!/usr/bin/env bash
# Makes the Debian package dist/vexilor_<version>_<arch>.deb with CPack, from the same install
# rules as cmake --install in Debian's layout for a game (VEXILOR_DEBIAN_PACKAGE): a Release build
# with prefix /usr in build-package/, without the tests and benchmarks, compiled with Debian's
# hardening flags. The version is the project's (the project() line of CMakeLists.txt); the
# dependencies come from the libraries the game links to.
# Installs what is missing for that first (tools/setup.sh package).
#
#   tools/package.sh    then: sudo apt install ./dist/vexilor_<version>_<arch>.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
"$root/tools/setup.sh" package

build=build-package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
if [ ! -f "$build/CMakeCache.txt" ]; then
  CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVEXILOR_TESTS=OFF -DVEXILOR_BENCHMARKS=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DVEXILOR_DEBIAN_PACKAGE=ON
fi
# Only what the package holds: the game with its data files, and the compressed documents.
cmake --build "$build" --target vexilor vexilor_docs --parallel "$(nproc)"
rm -f "$build"/vexilor_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
mkdir -p dist
rm -f dist/vexilor_*.deb
mv "$build"/vexilor_*.deb dist/
ls dist/vexilor_*.deb
