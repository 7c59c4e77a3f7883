#!/bin/sh
# Starts Vexilor in the player's own folder, which holds links to the installed data files and
# the player's record, highscore.json. The installed files themselves are never written.
set -eu
bin_dir=$(dirname "$(readlink -f "$0")")
prefix=$(dirname "$bin_dir")
data_dir="$prefix/share/vexilor"
work_dir="${XDG_DATA_HOME:-$HOME/.local/share}/vexilor"

mkdir -p "$work_dir"
for file in "$data_dir"/*; do
  ln -sfn "$file" "$work_dir/$(basename "$file")"
done
cd "$work_dir"
exec "$prefix/lib/vexilor/vexilor"
