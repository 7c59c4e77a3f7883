#!/usr/bin/env bash
# The page is the same, byte for byte, wherever and whenever it is linked: the page of the web
# preset (as tools/web.sh builds it into dist/web) is linked again, later, in another folder, and
# put in another, with the page's font cut again, and every file of the two is compared (the
# module's files named by their contents included). The web preset's tree is configured as it
# was at the end.
#   tests/web/reproducible_page_test.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
# shellcheck source=tools/web-env.sh
source tools/web-env.sh
export VEXILOR_JOBS="${VEXILOR_WEB_JOBS:-2}"
work="$(mktemp -d)"
moved=false
restore() {
  if [ "$moved" = true ]; then
    # Configured only: dist/web holds the page already, and the next build links there again.
    cmake --preset web -UVEXILOR_WEB_MODULE_DIR >/dev/null ||
      echo "could not put the web preset's tree back" >&2
  fi
  rm -rf "$work"
}
trap restore EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

preset_build web >/dev/null
cp -a dist/web "$work/first"
elsewhere="$work/another folder/web"
moved=true
# The page's font is cut again too, in a later second, and packed again with the data.
rm build-web/page/game/SourceCodePro-Medium.ttf
sleep 1
cmake --preset web -DVEXILOR_WEB_DIR="$elsewhere" -DVEXILOR_WEB_MODULE_DIR="$work/another link" >/dev/null
cmake --build --preset web --parallel "$VEXILOR_JOBS" >/dev/null
[ -f "$work/another link/vexilor.js" ] || fail "nothing was linked into $work/another link"
compgen -G "$elsewhere/vexilor.*.js" >/dev/null || fail "no module was named into $elsewhere"
if ! diff -r "$work/first" "$elsewhere" >"$work/diff"; then
  head -c 2000 "$work/diff" >&2
  fail "the page linked again in another folder differs"
fi
! grep -rqaF -e "$root" -e "$work" "$elsewhere" || fail "the page names the folder it was built in"
echo "PASS: the same page from two links in two folders ($(ls "$elsewhere" | wc -l) files)"
