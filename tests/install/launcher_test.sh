#!/bin/sh
# Installs the game into a temporary prefix and plays it through the installed launcher with a
# temporary home: the launcher must lay out the player's folder and run the game from it. This is
# cmake --install's layout (bin/, share/vexilor, lib/vexilor); the Debian package's is checked by
# package_test.sh. The prefix has a space in its name, as a home folder may.
set -eu
build_dir=$1
tmp=$(mktemp -d)
prefix="$tmp/the prefix"
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/vexilor" ] || fail "no launcher in bin/"
[ -x "$prefix/lib/vexilor/vexilor" ] || fail "no game in lib/vexilor/"
[ -f "$prefix/share/applications/io.github.vexilor.Vexilor.desktop" ] || fail "no desktop entry"
for size in 16 24 32 48 64 128 192 256 512; do
  icon="$prefix/share/icons/hicolor/${size}x$size/apps/io.github.vexilor.Vexilor.png"
  [ -f "$icon" ] || fail "no $size px icon"
  # A PNG's width and height are the 4-byte numbers at bytes 16 and 20.
  set -- $(od -An -tu1 -j16 -N8 "$icon")
  [ $(($3 * 256 + $4)) = "$size" ] && [ $(($7 * 256 + $8)) = "$size" ] ||
    fail "the $size px icon is $(($3 * 256 + $4)) x $(($7 * 256 + $8))"
done
[ -f "$prefix/share/metainfo/io.github.vexilor.Vexilor.metainfo.xml" ] || fail "no metainfo"
[ -f "$prefix/share/man/man6/vexilor.6.gz" ] || fail "no manual page"
[ -f "$prefix/share/doc/vexilor/copyright" ] || fail "no copyright file"

# catches_term PID: whether the process has a handler of its own for SIGTERM (signal 15, the
# 15th bit of the caught-signals mask in /proc/PID/status; its last four hex digits suffice).
catches_term() {
  mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null)
  [ -n "$mask" ] && [ $((0x${mask#"${mask%????}"} & 0x4000)) -ne 0 ]
}

# Runs the launcher until the game is up, then asks it to quit as a termination request does.
play() {
  "$prefix/bin/vexilor" &
  pid=$!
  tries=0
  while [ ! -e "$1/SourceCodePro-Medium.ttf" ] && [ $tries -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  # The launcher hands over to the game with exec; the game takes a termination request as a
  # quit once its media library has set its handler. Until then TERM would simply end it, so
  # wait for both (however long a busy machine takes), not for a fixed time.
  tries=0
  until [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$prefix/lib/vexilor/vexilor")" ] &&
    catches_term $pid; do
    [ $tries -lt 600 ] || fail "the game did not come up within a minute"
    sleep 0.1
    tries=$((tries + 1))
  done
  kill -TERM $pid
  status=0
  wait $pid || status=$?
  [ $status -eq 0 ] || fail "the game ended with status $status"
}

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export HOME="$tmp/home"
unset XDG_DATA_HOME
work="$HOME/.local/share/vexilor"
play "$work"
for file in pewpew.png Bullet.png greendude.png reddude.png bluedude.png MysteryCheese.png \
  luv.png ButtonOff.png ButtonOn.png Restart.png RestartOn.png SourceCodePro-Medium.ttf \
  shoot.wav zarnidkilled.wav ufo_lowpitch.wav; do
  [ -L "$work/$file" ] || fail "$file is not linked into $work"
  [ "$(readlink -f "$work/$file")" = "$(readlink -f "$prefix/share/vexilor/$file")" ] ||
    fail "$file links elsewhere"
done
[ ! -e "$work/highscore.json" ] || fail "a record was written without a game"

# A record kept by the player survives the next start, and XDG_DATA_HOME is honoured.
printf '{"high_score": 70}' > "$work/highscore.json"
play "$work"
[ "$(cat "$work/highscore.json")" = '{"high_score": 70}' ] || fail "the record changed"
export XDG_DATA_HOME="$tmp/xdg"
play "$XDG_DATA_HOME/vexilor"
[ -L "$XDG_DATA_HOME/vexilor/pewpew.png" ] || fail "XDG_DATA_HOME was not used"
