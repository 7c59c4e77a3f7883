# shellcheck shell=bash
# Sourced by the scripts that build the SDL family for another platform (tools/web-deps.sh,
# tools/windows-deps.sh): Debian's own source packages, of the versions the desktop build uses,
# fetched and unpacked.
#
#   deb_source_versions PACKAGE...   prints SOURCE=VERSION for each installed binary PACKAGE
#   deb_sources_fetch WORK SOURCE=VERSION...
#                                    fetches the source packages into WORK/fetched
#   deb_source_unpack WORK SOURCE    unpacks one into WORK/src/SOURCE and prints that folder
#   deb_source_build WORK PREFIX SOURCE CMAKE_ARGS...
#                                    unpacks, configures, builds and installs one into PREFIX
#
# and what the game needs of them, the same on every platform: sdl_dev_packages, the desktop
# build's development packages, whose source versions are built; sdl_image_png_only and
# sdl_mixer_wav_only, the options that leave out every format the game does not read.
#
# The sources come through apt's source client under a private configuration kept in WORK/apt
# (deb-src entries copied from the machine's own apt sources, with lists and cache folders of
# its own): the machine's apt configuration is never changed, and apt checks every file against
# the signed index and the .dsc.

sdl_dev_packages=(libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev libfreetype-dev
  nlohmann-json3-dev)

# SDL_image reads PNG with the stb_image it carries. Its installed package asks for libjpeg and
# libpng unless it was built "vendored"; with stb and the other formats off, nothing vendored is
# built (Debian's source leaves the vendored copies out). The game's pictures are PNG (read, and
# written by its screenshots): every other format is left out.
sdl_image_png_only=(-DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=ON -DSDL2IMAGE_SAMPLES=OFF
  -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF
  -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_LBM=OFF
  -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF
  -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF)
# SDL_mixer with WAV alone, the game's sounds.
sdl_mixer_wav_only=(-DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_FLAC=OFF
  -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF
  -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVPACK=OFF)

deb_source_versions() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${source:Package}=${source:Version}\n' "$package"
  done
}

deb_sources_fetch() {
  local work="$1" file
  shift
  local apt_dir="$work/apt"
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
  local apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
  )
  # apt downloads as its own user, who cannot write into a build tree owned by root.
  if [ "$(id -u)" -eq 0 ]; then apt_options+=(-o APT::Sandbox::User=root); fi
  apt-get "${apt_options[@]}" update -qq || return

  mkdir -p "$work/fetched" || return
  if ! (cd "$work/fetched" && apt-get "${apt_options[@]}" source --download-only "$@") \
    >"$work/fetch.log" 2>&1; then
    cat "$work/fetch.log" >&2
    return 1
  fi
  echo "Fetched: $(cd "$work/fetched" && echo *.dsc)"
}

# Unpacking checks the files against the .dsc and applies Debian's patches. The .dsc's own
# signature is left unchecked (its key is in no keyring here): apt took it, by its checksum,
# from the signed index.
deb_source_unpack() {
  local work="$1" name="$2" dsc
  dsc="$(ls "$work/fetched/$name"_*.dsc)" || return
  mkdir -p "$work/src" || return
  if ! dpkg-source -x "$dsc" "$work/src/$name" >"$work/$name.unpack.log" 2>&1; then
    cat "$work/$name.unpack.log" >&2
    return 1
  fi
  echo "$work/src/$name"
}

# deb_source_build WORK PREFIX SOURCE CMAKE_ARGS...: unpacks SOURCE, gives its folder to a
# function prepare_SOURCE where there is one, configures it with "${deb_cmake[@]}" (the caller's
# cmake command: emscripten's wrapper, a toolchain file) and CMAKE_ARGS, static, looking for what
# it needs in PREFIX alone, builds it with ${deb_jobs:-2} jobs and installs it into PREFIX. The
# logs stay in WORK.
deb_source_build() {
  local work="$1" prefix="$2" name="$3" folder
  shift 3
  folder="$(deb_source_unpack "$work" "$name")" || return
  if declare -F "prepare_$name" >/dev/null; then "prepare_$name" "$folder" || return; fi
  echo "== $name"
  "${deb_cmake[@]}" -S "$folder" -B "$work/build/$name" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" \
    >"$work/$name.configure.log" || { tail -n 40 "$work/$name.configure.log" >&2; return 1; }
  cmake --build "$work/build/$name" --parallel "${deb_jobs:-2}" >"$work/$name.build.log" ||
    { tail -n 40 "$work/$name.build.log" >&2; return 1; }
  cmake --install "$work/build/$name" >"$work/$name.install.log"
}
