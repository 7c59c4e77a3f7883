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
# The sources come through apt's source client under a private apt configuration
# (tools/deb-sources.sh): the machine's own is never changed.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/web-env.sh
source tools/cached-folder.sh
source tools/deb-sources.sh

deb_jobs="${VEXILOR_WEB_JOBS:-2}"
# For size (MinSizeRel: -Os), as every byte of it is downloaded by each first visit of the page.
deb_cmake=(emcmake cmake -DCMAKE_BUILD_TYPE=MinSizeRel)

# Prints the key: one line for each thing that decides what is built.
key() {
  local package file tools variable
  for package in "${sdl_dev_packages[@]}"; do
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
  for file in tools/web-deps.sh tools/web-env.sh tools/common.sh tools/cached-folder.sh \
    tools/deb-sources.sh; do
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
    install_missing emscripten cmake make dpkg-dev "${sdl_dev_packages[@]}"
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
trap 'rm -rf "$work"' EXIT
mapfile -t sources < <(deb_source_versions "${sdl_dev_packages[@]}")
echo "Building for the browser: ${sources[*]}"

deb_sources_fetch "$work" "${sources[@]}"

build() {
  deb_source_build "$work" "$prefix" "$@"
}

# SDL with only what the game uses: video with its software renderer drawn to a 2D canvas,
# audio, events and timers. No joysticks, haptics, sensors, HID devices, power or locale
# queries, no file system paths or URL opening (SDL_misc), no OpenGL ES (the WebGL renderer is
# not used: docs/performance.md says why), no disk-writing audio or offscreen video drivers,
# and SDL's own text conversions (UTF-8, UTF-16, UTF-32, Latin-1) rather than the C library's
# iconv, whose tables for the East Asian legacy encodings alone are about 150 KB. No YUV
# textures or conversions either (SDL_HAVE_YUV), which the game never makes: about 40 KB of code
# the browser would compile on every first visit.
build libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_JOYSTICK=OFF \
  -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_FILESYSTEM=OFF \
  -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_DISKAUDIO=OFF \
  -DSDL_OFFSCREEN=OFF -DSDL_SYSTEM_ICONV=OFF -DCMAKE_C_FLAGS=-DSDL_HAVE_YUV=0
# FreeType with only the modules the game's one font needs (a TrueType font: its driver with
# the bytecode hinter, the SFNT tables, glyph names, the auto-hinter and the smooth renderer):
# FT_Init_FreeType links every module its list names, used or not. Left out of them, as
# FreeType's own options (ftoption.h) allow, what reads only what the font has not: compressed
# font files (gzip, LZW, and WOFF, which needs gzip), Mac resource forks, glyphs loaded by the
# caller, SVG, colour and bitmap glyphs, font variations, BDF properties, and the auto-hinter's
# Chinese, Japanese, Korean and Indic scripts (the game draws Latin text). The font is a plain,
# hinted TrueType file; tests/web compares the page's text with the desktop's, pixel for pixel.
freetype_options_left_out=(
  FT_CONFIG_OPTION_USE_LZW FT_CONFIG_OPTION_USE_ZLIB FT_CONFIG_OPTION_MAC_FONTS
  FT_CONFIG_OPTION_GUESSING_EMBEDDED_RFORK FT_CONFIG_OPTION_INCREMENTAL FT_CONFIG_OPTION_SVG
  TT_CONFIG_OPTION_EMBEDDED_BITMAPS TT_CONFIG_OPTION_COLOR_LAYERS
  TT_CONFIG_OPTION_GX_VAR_SUPPORT TT_CONFIG_OPTION_BDF AF_CONFIG_OPTION_CJK
  AF_CONFIG_OPTION_INDIC
)
prepare_freetype() {
  local options="$1/include/freetype/config/ftoption.h" option
  cat >"$1/include/freetype/config/ftmodule.h" <<'MODULES'
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
MODULES
  for option in "${freetype_options_left_out[@]}"; do
    # A newer FreeType that renames or drops an option stops the build here, not silently.
    grep -q "^#define $option\$" "$options" || { echo "ftoption.h has no $option" >&2; return 1; }
    sed -i "s|^#define $option\$|/* #undef $option */|" "$options"
  done
}
build freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
build libsdl2-ttf -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF
build libsdl2-image "${sdl_image_png_only[@]}"
build libsdl2-mixer "${sdl_mixer_wav_only[@]}"
build nlohmann-json3 -DJSON_BuildTests=OFF -DJSON_Install=ON
echo "Browser libraries built"
