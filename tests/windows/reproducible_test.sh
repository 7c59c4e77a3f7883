#!/usr/bin/env bash
# The zip and the installer are the same, byte for byte, wherever and whenever they are made:
# what tools/windows.sh made in dist/ is made again, later, from a copy of the clone in another
# folder (with a space in its name), and the two pairs are compared.
#   tests/windows/reproducible_test.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

first=(dist/vexilor-*-windows-x64.zip dist/vexilor-*-windows-x64-setup.exe)
[ -f "${first[0]}" ] && [ -f "${first[1]}" ] || fail "run tools/windows.sh first: ${first[*]}"
# The times in both are the last commit's, given to the copy, which has no history.
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
export SOURCE_DATE_EPOCH
copy="$work/another clone"
mkdir -p "$copy"
# The clone's files as they are: tracked or new, but not those deleted and not yet committed.
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do
    if [ -e "$file" ]; then printf '%s\0' "$file"; fi
  done | xargs -0 cp --parents -t "$copy"
cp -a node_modules "$copy/"
sleep 1
"$copy/tools/windows.sh" >/dev/null
for file in "${first[@]}"; do
  cmp "$file" "$copy/$file" || fail "$file differs when made in another folder"
done
echo "PASS: the same zip and installer from $copy"
