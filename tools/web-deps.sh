#!/usr/bin/env bash
# Builds the libraries the game links for the browser (SDL2, SDL2_image, SDL2_mixer, SDL2_ttf,
# freetype, and nlohmann-json's headers) from Debian's own source packages, of the versions the
# desktop build uses, with emscripten, static, into one prefix:
#
#   tools/web-deps.sh [BUILD_DIR]     the prefix is BUILD_DIR/deps (BUILD_DIR: build-web)
#
# The sources come through apt's source client under a private configuration kept in
# BUILD_DIR/apt (deb-src entries copied from the machine's own apt sources, with lists and cache
# folders of its own): the machine's apt configuration is never changed, and apt checks every file
# against the signed index and the .dsc. Once built, the prefix is reused while the versions match.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/web-env.sh

build_dir="$(realpath -m "${1:-build-web}")"
prefix="$build_dir/deps"
apt_dir="$build_dir/apt"
work="$build_dir/deps-build"
jobs="${VEXILOR_WEB_JOBS:-2}"

# The desktop build's development packages name the source versions to build.
dev_packages=(libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev libfreetype-dev
  nlohmann-json3-dev)
install_missing emscripten cmake make dpkg-dev "${dev_packages[@]}"

sources=()
for package in "${dev_packages[@]}"; do
  sources+=("$(dpkg-query -W -f='${source:Package}=${source:Version}' "$package")")
done
# The prefix is built again when the versions or this script's way of building them change.
wanted="${sources[*]} $(sha256sum tools/web-deps.sh | cut -d' ' -f1)"
if [ -f "$prefix/.built" ] && [ "$(cat "$prefix/.built")" = "$wanted" ]; then
  echo "Browser libraries already built in $prefix"
  exit 0
fi
echo "Building for the browser: ${sources[*]}"

# A private apt configuration whose only entries are deb-src copies of the machine's own.
rm -rf "$apt_dir"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
: >"$apt_dir/sources.list"
if [ -f /etc/apt/sources.list ]; then
  sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list"
fi
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] || continue
  sed -E 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
done
for file in /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] || continue
  sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
done
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
)
# apt downloads as its own user, who cannot write into a build tree owned by root.
if [ "$(id -u)" -eq 0 ]; then apt_options+=(-o APT::Sandbox::User=root); fi
apt-get "${apt_options[@]}" update -qq

rm -rf "$work"
mkdir -p "$work/fetched"
if ! (cd "$work/fetched" && apt-get "${apt_options[@]}" source --download-only "${sources[@]}") \
  >"$work/fetch.log" 2>&1; then
  cat "$work/fetch.log" >&2
  exit 1
fi
echo "Fetched: $(cd "$work/fetched" && echo *.dsc)"

# unpack SOURCE: unpacks the fetched source package (dpkg-source checks the files against the
# .dsc and applies Debian's patches) and prints its folder. The .dsc's own signature is left
# unchecked (its key is in no keyring here): apt took it, by its checksum, from the signed index.
unpack() {
  local dsc
  dsc="$(ls "$work/fetched/$1"_*.dsc)"
  if ! dpkg-source -x "$dsc" "$work/src/$1" >"$work/$1.unpack.log" 2>&1; then
    cat "$work/$1.unpack.log" >&2
    return 1
  fi
  echo "$work/src/$1"
}

# build SOURCE CMAKE_ARGS...: configures, builds and installs one library into the prefix.
build() {
  local name="$1" folder
  shift
  folder="$(unpack "$name")"
  echo "== $name"
  emcmake cmake -S "$folder" -B "$work/build/$name" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name.configure.log"
  cmake --build "$work/build/$name" --parallel "$jobs" >"$work/$name.build.log"
  cmake --install "$work/build/$name" >"$work/$name.install.log"
}

mkdir -p "$work/src"
rm -rf "$prefix"
build libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
build freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
build libsdl2-ttf -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF
# SDL_image reads PNG with the stb_image it carries. Its installed package asks for libjpeg and
# libpng unless it was built "vendored"; with stb and the other formats off, nothing vendored is
# built (Debian's source leaves the vendored copies out).
build libsdl2-image -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=ON -DSDL2IMAGE_SAMPLES=OFF \
  -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF
build libsdl2-mixer -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_FLAC=OFF \
  -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF \
  -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVPACK=OFF
build nlohmann-json3 -DJSON_BuildTests=OFF -DJSON_Install=ON

echo "$wanted" >"$prefix/.built"
echo "Browser libraries built in $prefix"
