#!/usr/bin/env bash
# The cache that keeps the SDL family for the browser and for Windows outside the clone
# (tools/cached-folder.sh, used by tools/web-deps.sh and tools/windows-deps.sh), with a stand-in
# build of a moment instead of the real one: built once per key and found again; a failed,
# killed or other-version build is never used; two runs at once build once; the folder's own
# path written by the build is the final one; the clone's link moves from folder to folder
# without touching them. Then the real keys, the browser's and Windows': the same wherever the
# clone is, and another when a build flag, the toolchain file or the environment's flags change.
#   web_deps_cache_test.sh SOURCE_FOLDER
set -euo pipefail
source_folder="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/cache/web-deps"
builds="$work/builds"
: >"$builds"
# shellcheck source=tools/cached-folder.sh
source "$source_folder/tools/cached-folder.sh"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The stand-in build: notes that it ran, writes its folder's path into an installed file as
# CMake's package files do, and fails half-way when asked to.
cat >"$work/build.sh" <<'BUILD'
#!/bin/sh
set -e
echo "$1" >>"$BUILDS"
mkdir -p "$1/lib/cmake"
echo "set(prefix \"$1\")" >"$1/lib/cmake/thing-config.cmake"
if [ -e "$HOLD" ]; then
  touch "$STARTED"
  while [ ! -e "$RELEASE" ] && [ -e "$BUILDS" ]; do sleep 0.05; done
fi
if [ -e "$FAIL" ]; then exit 3; fi
echo whole >"$1/lib/done"
BUILD
chmod +x "$work/build.sh"
export BUILDS="$builds" HOLD="$work/hold" STARTED="$work/started" RELEASE="$work/release" \
  FAIL="$work/fail"
stand_in="$work/build.sh"
build_count() { wc -l <"$builds"; }

check_whole() { # check_whole PATH KEY
  [ -f "$1/lib/done" ] || fail "$1 is not whole"
  [ "$(cat "$1/.key")" = "$2" ] || fail "$1 holds another key"
  [ "$(cat "$1/lib/cmake/thing-config.cmake")" = "set(prefix \"$1\")" ] ||
    fail "the installed file names $(cat "$1/lib/cmake/thing-config.cmake"), not $1"
  [ -z "$(find "$root" -maxdepth 1 -name '.building-*')" ] || fail "a building folder was left"
}

echo "--- built once, then found"
cached_folder "$root" "key one" "$stand_in"
first="$cached_folder_path"
[ "$(dirname "$first")" = "$root" ] || fail "built outside the cache: $first"
[ "$(build_count)" -eq 1 ] || fail "$(build_count) builds"
check_whole "$first" "key one"
cached_folder_path=
cached_folder "$root" "key one" "$stand_in"
[ "$cached_folder_path" = "$first" ] && [ "$(build_count)" -eq 1 ] || fail "built again"

echo "--- another key, another folder; the first stays"
cached_folder "$root" "key two" "$stand_in"
second="$cached_folder_path"
[ "$second" != "$first" ] && [ "$(build_count)" -eq 2 ] || fail "not built for the new key"
check_whole "$second" "key two"
check_whole "$first" "key one"

echo "--- a failed build leaves nothing to use"
touch "$FAIL"
status=0
cached_folder "$root" "key three" "$stand_in" || status=$?
[ "$status" -eq 3 ] || fail "the failed build gave status $status"
[ -z "$(find "$root" -mindepth 1 -maxdepth 1 -type d ! -name "$(basename "$first")" \
  ! -name "$(basename "$second")")" ] || fail "the failed build left: $(ls -A "$root")"
rm "$FAIL"
cached_folder "$root" "key three" "$stand_in"
[ "$(build_count)" -eq 4 ] || fail "not built again after the failure"
check_whole "$cached_folder_path" "key three"

echo "--- a killed build's folder and a folder of other versions are not used"
mkdir -p "$root/.building-dead/lib" && echo half >"$root/.building-dead/lib/done"
printf 'key four, other versions' >"$first/.key"
cached_folder "$root" "key one" "$stand_in"
[ "$cached_folder_path" = "$first" ] && [ "$(build_count)" -eq 5 ] || fail "not built again"
check_whole "$first" "key one"
[ ! -e "$root/.building-dead" ] || fail "the killed build's folder is still there"

echo "--- two runs at once build once"
touch "$HOLD"
run() { # run NAME: a run of its own, noting the folder it was given
  (
    cached_folder "$root" "key five" "$stand_in"
    echo "$cached_folder_path" >"$work/$1.path"
  ) &
}
run first
one=$!
until [ -e "$STARTED" ]; do sleep 0.05; done
run second
two=$!
# The second run is waiting for the lock (in flock) while the first is building.
until pgrep -P "$two" -x flock >/dev/null; do
  kill -0 "$two" 2>/dev/null || fail "the second run ended while the first was building"
  [ "$(build_count)" -eq 6 ] || fail "the second run built while the first was building"
  sleep 0.05
done
touch "$RELEASE"
wait "$one" || fail "the first run failed"
wait "$two" || fail "the second run failed"
rm "$HOLD"
[ "$(build_count)" -eq 6 ] || fail "$(($(build_count) - 5)) builds for one key"
[ "$(cat "$work/first.path")" = "$(cat "$work/second.path")" ] || fail "two folders for one key"
check_whole "$(cat "$work/first.path")" "key five"

echo "--- the link to the folder in use moves; the folder it left stays"
link="$work/clone/build-web/deps"
mkdir -p "$link/lib" && echo before >"$link/lib/old"
point_link "$link" "$first"
[ "$(readlink "$link")" = "$first" ] || fail "the old folder was not replaced by the link"
point_link "$link" "$second"
[ "$(readlink "$link")" = "$second" ] || fail "the link does not lead to the second folder"
[ -d "$first" ] && [ ! -L "$first" ] || fail "moving the link changed the folder it led to"
check_whole "$first" "key one"

echo "--- the real keys"
# A copy of the scripts in another folder, as another clone has them.
clone="$work/clone with space"
mkdir -p "$clone/tools" "$clone/cmake"
cp "$source_folder"/tools/*.sh "$clone/tools/"
cp "$source_folder"/cmake/windows-x64.cmake "$clone/cmake/"
# script, a tool its key names, and a build flag of its SDL that changes its key
while read -r script tool flag; do
  key="$("$source_folder/tools/$script" --key)"
  grep -q '^source: libsdl2=' <<<"$key" || fail "$script's key names no SDL source version: $key"
  grep -q "^tool: $tool=" <<<"$key" || fail "$script's key names no $tool version"
  [ "$("$clone/tools/$script" --key)" = "$key" ] || fail "another clone's $script key differs"
  sed -i "s/$flag/$flag -DSDL_ASSERTIONS=release/" "$clone/tools/$script"
  grep -q 'SDL_ASSERTIONS' "$clone/tools/$script" || fail "no SDL flag to change in $script"
  [ "$("$clone/tools/$script" --key)" != "$key" ] || fail "a changed SDL flag keeps $script's key"
  [ "$(CFLAGS=-O1 "$source_folder/tools/$script" --key)" != "$key" ] ||
    fail "the environment's CFLAGS keep $script's key"
done <<'SCRIPTS'
web-deps.sh emscripten -DSDL_TEST=OFF
windows-deps.sh g++-mingw-w64-x86-64-posix -DSDL_TEST=OFF
SCRIPTS
# The toolchain file decides how the Windows libraries are built.
key="$("$clone/tools/windows-deps.sh" --key)"
echo '# changed' >>"$clone/cmake/windows-x64.cmake"
[ "$("$clone/tools/windows-deps.sh" --key)" != "$key" ] || fail "a changed toolchain file keeps the key"
echo "PASS"
