#!/usr/bin/env bash
# A brief real session through the recorder, in a virtual display of its own: START clicked, D
# held, Space pressed, A held, the window closed as a close button closes it. The replay file it
# writes must hold that input, end in play, and replay to its recorded final state.
#   recorder_test.sh BUILD_FOLDER    (exits 77, a skip, without xvfb-run or xdotool)
set -euo pipefail
build="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
for tool in xvfb-run xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: no $tool"
    exit 77
  fi
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

BUILD="$build" "$here/record-game.sh" --brief --no-build "$work/brief.replay"

replay="$work/brief.replay"
fail() {
  echo "recorder_test: $1" >&2
  cat "$replay" >&2
  exit 1
}
head -n 1 "$replay" | grep -qx 'vexilor-replay 1' || fail "no replay header"
grep -q '^seed [0-9]*$' "$replay" || fail "no seed line"
# The click on START, then D pressed and released, Space, A pressed and released, in this order.
input="$(grep -o ' \(m[0-9,]*\|k[0-9]*\|u[0-9]*\|q\)\b' "$replay" | tr -d ' ' | tr '\n' ' ')"
[[ "$input" =~ ^m363,428,1\ k100\ u100\ k32\ u32\ k97\ u97\ q\ $ ]] ||
  fail "the input taken was \"$input\""
grep -q '^final running=0 game_started=1 gameOver=0 ' "$replay" || fail "no final state in play"

cd "$work"
cp "$build"/game/*.png "$build"/game/*.wav "$build"/game/*.ttf .
"$build/tools/recorder/vexilor-recorder" --replay "$replay"
