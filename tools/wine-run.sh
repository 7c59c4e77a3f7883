#!/usr/bin/env bash
# Runs a Windows program under Wine and exits with the program's own status: the emulator the
# Windows tests run through (CMAKE_CROSSCOMPILING_EMULATOR), usable by hand as well.
#
#   tools/wine-run.sh PROGRAM.exe [ARG...]              as the user running it
#   tools/wine-run.sh --as-player PROGRAM.exe [ARG...]  as a player who is no administrator
#
# Wine runs in a prefix of the test's own, made on first use (about 20 s) and kept outside the
# clone: ${XDG_CACHE_HOME:-~/.cache}/vexilor/wine-tests. No Mono or Gecko installer is offered
# (mscoree and mshtml are left out) and Wine's own messages are silenced.
#
# Wine passes the rights of the Unix user who runs it on to the program, and root may write
# anywhere: run as root (as CI runs), --as-player runs the program as nobody (setpriv), in a
# prefix of nobody's own under the temporary folder, from a copy of it that nobody may read, so
# that a folder whose permissions refuse the player refuses the program. Run as anyone else it
# runs as that user, in the usual prefix.
set -euo pipefail

as_player=false
if [ "${1:-}" = --as-player ]; then
  as_player=true
  shift
fi
if [ $# -lt 1 ]; then
  echo "usage: tools/wine-run.sh [--as-player] PROGRAM.exe [ARG...]" >&2
  exit 2
fi
program="$1"
shift

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
run=()
if $as_player && [ "$(id -u)" -eq 0 ]; then
  player=nobody
  group="$(id -gn nobody)"
  prefix="${TMPDIR:-/tmp}/vexilor-wine-$player"
  if [ ! -d "$prefix" ]; then
    mkdir -m 0700 "$prefix" 2>/dev/null || true
    chown "$player:$group" "$prefix"
  fi
  if [ "$(stat -c %U "$prefix")" != "$player" ]; then
    echo "wine-run.sh: $prefix is not $player's" >&2
    exit 2
  fi
  # The program copied where the player may read it; removed when it ends.
  copy="$(mktemp -d "${TMPDIR:-/tmp}/vexilor-wine-program-XXXXXX")"
  trap 'rm -rf "$copy"' EXIT
  chmod 0755 "$copy"
  cp "$program" "$copy/"
  program="$copy/$(basename "$program")"
  run=(setpriv --reuid="$player" --regid="$group" --clear-groups --inh-caps=-all
    env HOME="$prefix" USER="$player" LOGNAME="$player")
else
  prefix="${XDG_CACHE_HOME:-$HOME/.cache}/vexilor/wine-tests"
  mkdir -p "$(dirname "$prefix")"
fi
export WINEPREFIX="$prefix"

# The prefix made once, under a lock, by the first of several runs that start at once.
if [ ! -f "$prefix/system.reg" ]; then
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      "${run[@]}" wine wineboot -i >/dev/null 2>&1 || true
      "${run[@]}" wineserver -w || true
    fi
  ) 9>"$prefix.lock"
fi

status=0
"${run[@]}" wine "$program" "$@" || status=$?
exit "$status"
