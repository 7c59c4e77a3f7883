#!/usr/bin/env bash
# Records one real game, played to its end, into a replay file: vexilor-recorder in a virtual X
# display, in a temporary folder with the data files, played with xdotool. It presses START,
# then slides the ship with A and D and fires with Space at random until GAME OVER (the lives run
# out or the wave comes down), stays a moment on the game-over screen, and closes the window as
# a close button does.
#
#   tools/recorder/record-game.sh [--brief] [--no-build] [REPLAY_FILE]
#
# REPLAY_FILE defaults to tests/replays/game-over.replay; BUILD names another build folder than
# build/. --brief plays a few seconds only (START, D held, Space, A held) and closes the window
# in play. --no-build uses the programs as they are built. Needs xvfb-run and xdotool
# (tools/setup.sh installs them).
set -euo pipefail
self="$(realpath "$0")"
root="$(cd "$(dirname "$self")/../.." && pwd)"
build="$(realpath "${BUILD:-$root/build}")"
brief=0
build_first=1
while (($#)); do
  case "$1" in
    --brief) brief=1 ;;
    --no-build) build_first=0 ;;
    -*) echo "usage: record-game.sh [--brief] [--no-build] [REPLAY_FILE]" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done
out="$(realpath -m "${1:-$root/tests/replays/game-over.replay}")"

if [ -z "${RECORD_GAME_DISPLAY:-}" ]; then
  if ((build_first)); then
    cmake --build "$build" --target vexilor-recorder vexilor-close-window
  fi
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  cp "$build"/game/*.png "$build"/game/*.wav "$build"/game/*.ttf "$work"/
  cd "$work"
  RECORD_GAME_DISPLAY=1 RECORD_GAME_BRIEF=$brief BUILD="$build" \
    SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
    xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" "$self" "$out"
  exit
fi

# From here on: inside the virtual display, in the game's folder.
log="$PWD/recorder.log"
"$build/tools/recorder/vexilor-recorder" "$out" 2>"$log" &
recorder=$!
trap 'kill "$recorder" 2>/dev/null || true' EXIT

wait_for() {  # wait_for PATTERN SECONDS: until the recorder's log has a line matching PATTERN
  local deadline=$((SECONDS + $2))
  until grep -q "$1" "$log"; do
    if ((SECONDS > deadline)) || ! kill -0 "$recorder" 2>/dev/null; then
      echo "record-game: gave up waiting for \"$1\"" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.1
  done
}

wait_for ': start screen$' 30
# The recorder's own window, found by its process rather than by its caption.
window="$(xdotool search --sync --onlyvisible --pid "$recorder" | head -n 1)"
xdotool windowfocus --sync "$window"
# The middle of the start button.
xdotool mousemove --window "$window" 363 428 click 1
wait_for ': play$' 10

if ((RECORD_GAME_BRIEF)); then
  # Holds shorter than the X server's key repeat delay.
  xdotool keydown d
  sleep 0.3
  xdotool keyup d key space
  sleep 0.3
  xdotool keydown a
  sleep 0.3
  xdotool keyup a
  sleep 0.3
  "$build/tools/recorder/vexilor-close-window" "$window"
  wait "$recorder"
  trap - EXIT
  cat "$log"
  exit
fi

# Dodge and shoot: hold A or D for a moment, now and then fire.
deadline=$((SECONDS + 400))
until grep -q ': game over$' "$log"; do
  if ((SECONDS > deadline)); then
    echo "record-game: no game over after 400 s" >&2
    exit 1
  fi
  key=$([ $((RANDOM % 2)) -eq 0 ] && echo a || echo d)
  xdotool keydown "$key"
  sleep "0.$((2 + RANDOM % 6))"
  xdotool keyup "$key"
  if ((RANDOM % 3 == 0)); then
    xdotool key space
  fi
  sleep "0.$((RANDOM % 5))"
done

sleep 1
"$build/tools/recorder/vexilor-close-window" "$window"
wait "$recorder"
trap - EXIT
cat "$log"
