#!/usr/bin/env bash
# Builds the libraries the game links for the browser (SDL2, SDL2_image, SDL2_mixer, SDL2_ttf,
# freetype, and nlohmann-json's headers) from Debian's own source packages, of the versions the
# desktop build uses, with emscripten, static, into one prefix, once per machine:
#
#   tools/web-deps.sh [LINK]     LINK (build-web/deps) is made a link to the prefix
#   tools/web-deps.sh --key      prints what the prefix is built from, and nothing else
#
# The prefix is kept outside the clone, in ${XDG_CACHE_HOME:-~/.cache}/vexilor/web-deps/, under
# a key made of everything that decides what is built: the source packages' versions,
# emscripten's and its tools' versions, this script and the scripts it sources, and the flags
# taken from the environment. A second clone, or the same one after its build folders are gone,
# finds it there; a change to any of those builds it again. It is built in a folder of its own,
# moved into place when whole, under a lock (tools/cached-folder.sh): two runs never share a
# half-built prefix.
#
# The sources come through apt's source client under a private configuration kept beside the
# build (deb-src entries copied from the machine's own apt sources, with lists and cache
# folders of its own): the machine's apt configuration is never changed, and apt checks every
# file against the signed index and the .dsc.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/web-env.sh
source tools/cached-folder.sh

# The desktop build's development packages name the source versions to build.
dev_packages=(libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev libfreetype-dev
  nlohmann-json3-dev)
jobs="${VEXILOR_WEB_JOBS:-2}"

# Prints the key: one line for each thing that decides what is built.
key() {
  local package file tools variable
  for package in "${dev_packages[@]}"; do
    echo "source: $(dpkg-query -W -f='${source:Package}=${source:Version}' "$package" 2>/dev/null)"
  done
  # emscripten and the compilers and tools it runs (clang, lld, llvm, binaryen, node).
  # (None yet where emscripten is not installed: the tests ask for the key before the page's
  # packages are.)
  tools="$({ dpkg-query -W -f='${Depends}' emscripten 2>/dev/null || true; } | tr ',' '\n' |
    sed -E 's/^ *([^ :(|]+).*/\1/')"
  for package in emscripten $tools; do
    echo "tool: $package=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null)"
  done
  echo "cmake: $(cmake --version 2>/dev/null | head -n 1)"
  for file in tools/web-deps.sh tools/web-env.sh tools/common.sh tools/cached-folder.sh; do
    echo "script: $file $(sha256sum "$file" | cut -d' ' -f1)"
  done
  for variable in CFLAGS CXXFLAGS CPPFLAGS LDFLAGS EMCC_CFLAGS EMCC_FORCE_STDLIBS; do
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
    link="${1:-build-web/deps}"
    install_missing emscripten cmake make dpkg-dev "${dev_packages[@]}"
    cache="${XDG_CACHE_HOME:-$HOME/.cache}/vexilor/web-deps"
    cached_folder "$cache" "$(key)" "$PWD/tools/web-deps.sh" --build-into
    point_link "$link" "$cached_folder_path"
    echo "Browser libraries in $cached_folder_path"
    exit 0
    ;;
esac

# From here on: building into the fresh folder $prefix, with sources and build trees beside it
# (removed at the end; a killed run's are removed by the next, as its prefix is).
work="$prefix.work"
apt_dir="$work/apt"
trap 'rm -rf "$work"' EXIT
sources=()
for package in "${dev_packages[@]}"; do
  sources+=("$(dpkg-query -W -f='${source:Package}=${source:Version}' "$package")")
done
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

# build SOURCE CMAKE_ARGS...: configures, builds and installs one library into the prefix, for
# size (MinSizeRel: -Os), as every byte of it is downloaded by each first visit of the page. A
# function prepare_SOURCE, where there is one, is given the unpacked sources first.
build() {
  local name="$1" folder
  shift
  folder="$(unpack "$name")"
  if declare -F "prepare_$name" >/dev/null; then "prepare_$name" "$folder"; fi
  echo "== $name"
  emcmake cmake -S "$folder" -B "$work/build/$name" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name.configure.log"
  cmake --build "$work/build/$name" --parallel "$jobs" >"$work/$name.build.log"
  cmake --install "$work/build/$name" >"$work/$name.install.log"
}

mkdir -p "$work/src"
# SDL with only what the game uses: video with its software renderer drawn to a 2D canvas,
# audio, events and timers. No joysticks, haptics, sensors, HID devices, power or locale
# queries, no file system paths or URL opening (SDL_misc), no OpenGL ES (the WebGL renderer is
# not used: docs/performance.md says why), no disk-writing audio or offscreen video drivers,
# and SDL's own text conversions (UTF-8, UTF-16, UTF-32, Latin-1) rather than the C library's
# iconv, whose tables for the East Asian legacy encodings alone are about 150 KB.
build libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_JOYSTICK=OFF \
  -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_FILESYSTEM=OFF \
  -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_DISKAUDIO=OFF \
  -DSDL_OFFSCREEN=OFF -DSDL_SYSTEM_ICONV=OFF
# FreeType with only the modules the game's one font needs (a TrueType font: its driver with
# the bytecode hinter, the SFNT tables, glyph names, the auto-hinter and the smooth renderer):
# FT_Init_FreeType links every module its list names, used or not.
prepare_freetype() {
  cat >"$1/include/freetype/config/ftmodule.h" <<'MODULES'
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
MODULES
}
build freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
build libsdl2-ttf -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF
# SDL_image reads PNG with the stb_image it carries. Its installed package asks for libjpeg and
# libpng unless it was built "vendored"; with stb and the other formats off, nothing vendored is
# built (Debian's source leaves the vendored copies out). The game's pictures are PNG (read, and
# written by its screenshots): every other format is left out.
build libsdl2-image -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=ON -DSDL2IMAGE_SAMPLES=OFF \
  -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
  -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_LBM=OFF \
  -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF \
  -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
build libsdl2-mixer -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_FLAC=OFF \
  -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF \
  -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVPACK=OFF
build nlohmann-json3 -DJSON_BuildTests=OFF -DJSON_Install=ON
echo "Browser libraries built"
