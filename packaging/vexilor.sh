#!/bin/sh
# Starts Vexilor in the player's own folder, which holds links to the installed data files and
# the player's record, highscore.json. The installed files themselves are never written. The
# data files and the game are found from the launcher's own place, so any prefix serves.
set -eu
launcher_dir=$(dirname "$(readlink -f "$0")")
data_dir=$(cd "$launcher_dir/@VEXILOR_LAUNCHER_TO_DATA@" && pwd -P)
program_dir=$(cd "$launcher_dir/@VEXILOR_LAUNCHER_TO_PROGRAM@" && pwd -P)
work_dir="${XDG_DATA_HOME:-$HOME/.local/share}/vexilor"

mkdir -p "$work_dir"
for file in "$data_dir"/*; do
  ln -sfn "$file" "$work_dir/$(basename "$file")"
done
cd "$work_dir"
exec "$program_dir/vexilor"
