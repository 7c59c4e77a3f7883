#!/usr/bin/env bash
# The Debian package, end to end: builds it (tools/package.sh) twice, the second time in a fresh
# build folder, and finds the same bytes (the archive's times are the last commit's); lints it
# with no overrides, checks that it is laid out as Debian's games are, installs it, finds its manual page, plays the
# installed game as an ordinary user from its desktop entry's Exec line under a private X server
# until it keeps a record, purges it, and installs it again to find the record shown.
# The package is purged when the test ends, however it ends; a vexilor package already
# installed stops the test before it touches anything.
#
#   tests/install/package_test.sh BUILD_DIR    (BUILD_DIR holds tests/window/vexilor_installed_game)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
driver="$(cd "$1" && pwd)/tests/window/vexilor_installed_game"
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi

fail() {
  echo "FAIL: $*"
  exit 1
}

installed() {
  dpkg-query -W -f='${Status}' vexilor 2>/dev/null | grep -q 'install ok installed'
}

[ -x "$driver" ] || fail "no $driver: build the vexilor_installed_game target"
installed && fail "a vexilor package is installed already; remove it first (apt-get purge vexilor)"

"$root/tools/package.sh"
debs=("$root"/dist/vexilor_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one package in dist/, found: ${debs[*]}"
deb="${debs[0]}"
version="$(sed -n 's/^project(vexilor VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
[ "$(basename "$deb")" = "vexilor_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "$(basename "$deb") does not carry the project's version $version"

data_dir=/usr/share/games/vexilor
tmp="$(mktemp -d)"
home="$(mktemp -d)"
tried_install=false
cleanup() {
  if [ "$tried_install" = true ] && installed; then
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get purge -y -qq vexilor >/dev/null
  fi
  "${sudo[@]}" rm -rf "$tmp" "$home"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "--- built again in a fresh build folder: the same bytes"
cp "$deb" "$tmp/first.deb"
rm -rf "$root/build-package"
"$root/tools/package.sh" >/dev/null
if ! cmp -s "$tmp/first.deb" "$deb"; then
  mkdir "$tmp/first" "$tmp/again"
  dpkg-deb -c "$tmp/first.deb" >"$tmp/first/contents"
  dpkg-deb -c "$deb" >"$tmp/again/contents"
  diff -u "$tmp/first/contents" "$tmp/again/contents" || true
  fail "the package built again differs: $(sha256sum "$tmp/first.deb" "$deb")"
fi

echo "--- lint"
lintian --no-override --display-info --fail-on error,warning "$deb" ||
  fail "lintian found errors or warnings"
dpkg-deb -x "$deb" "$tmp/unpacked"
[ ! -e "$tmp/unpacked/usr/share/lintian" ] || fail "the package carries lintian overrides"

# Debian's layout for a game: the launcher in /usr/games, the game in /usr/lib/games/vexilor,
# its data under /usr/share/games/vexilor, and nothing in /usr/bin.
[ -x "$tmp/unpacked/usr/games/vexilor" ] || fail "no launcher in /usr/games"
[ -x "$tmp/unpacked/usr/lib/games/vexilor/vexilor" ] || fail "no game in /usr/lib/games/vexilor"
[ -f "$tmp/unpacked$data_dir/SourceCodePro-Medium.ttf" ] || fail "no data files in $data_dir"
[ ! -e "$tmp/unpacked/usr/bin" ] || fail "the package has /usr/bin: $(ls "$tmp/unpacked/usr/bin")"
appstreamcli validate --no-net "$tmp"/unpacked/usr/share/metainfo/*.metainfo.xml ||
  fail "appstreamcli validate"
desktop="$tmp/unpacked/usr/share/applications/io.github.vexilor.Vexilor.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0; do
  case "$depends" in *"$library "*) ;; *) fail "Depends lacks $library: $depends" ;; esac
done

# Paths as dpkg names them: "/usr/games/vexilor", directories without their trailing slash.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\.||; s|/$||' | grep -v '^$' | sort >"$tmp/contents"
while read -r path; do
  if [ -e "$path" ]; then echo "$path"; fi
done <"$tmp/contents" >"$tmp/there-before"

echo "--- install"
tried_install=true
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$deb" >/dev/null
installed || fail "apt-get install did not install vexilor"
dpkg -L vexilor | grep -vx '/\.' | sort >"$tmp/listed"
diff -u "$tmp/contents" "$tmp/listed" || fail "dpkg -L differs from the package's contents"

# man 6 vexilor finds the manual page, which names the layout above, and all of it is there.
[ "$(man -w 6 vexilor)" = /usr/share/man/man6/vexilor.6.gz ] ||
  fail "man 6 vexilor finds $(man -w 6 vexilor 2>&1)"
named="$(zcat /usr/share/man/man6/vexilor.6.gz | sed -n 's|^\.I \(/usr/[^ ]*\)$|\1|p')"
[ "$named" = "/usr/games/vexilor
$data_dir/
/usr/lib/games/vexilor/vexilor" ] || fail "the manual page names other paths: $named"
for path in $named; do
  [ -e "$path" ] || fail "the manual page names $path, which is not installed"
done

# The desktop entry's command, as a desktop runs it, as nobody with a fresh home of its own.
exec_line="$(sed -n 's/^Exec=//p' /usr/share/applications/io.github.vexilor.Vexilor.desktop |
  sed 's/ *%[fFuUick]//g')"
[ -n "$exec_line" ] || fail "the desktop entry has no Exec line"
"${sudo[@]}" chown nobody:nogroup "$home"
as_player=("${sudo[@]}" setpriv --reuid=nobody --regid=nogroup --clear-groups
  env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_RUNTIME_DIR HOME="$home" USER=nobody
  LOGNAME=nobody PATH=/usr/local/bin:/usr/bin:/bin:/usr/games sh -c "$exec_line")
record_file="$home/.local/share/vexilor/highscore.json"

echo "--- play as nobody: $exec_line"
record="$("$driver" play "$data_dir" "$record_file" -- "${as_player[@]}")" ||
  fail "playing the installed game"
kept="$(cat "$record_file")"
[ "$(stat -c %U "$record_file")" = nobody ] || fail "the record is not the player's own"
echo "record: $kept"

echo "--- purge"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get purge -y -qq vexilor >/dev/null
! installed || fail "apt-get purge left vexilor installed"
left=()
while read -r path; do
  if [ -e "$path" ] && ! grep -qxF "$path" "$tmp/there-before"; then left+=("$path"); fi
done <"$tmp/contents"
((${#left[@]} == 0)) || fail "purge left behind: ${left[*]}"
[ "$(cat "$record_file" 2>/dev/null)" = "$kept" ] || fail "purge touched the player's record"

echo "--- install again: the start screen shows the record"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$deb" >/dev/null
"$driver" start-screen "$data_dir" "$record" -- "${as_player[@]}" ||
  fail "the start screen after installing again"
[ "$(cat "$record_file")" = "$kept" ] || fail "the record changed without a game"
echo "PASS: package $(basename "$deb")"
