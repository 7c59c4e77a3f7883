#!/usr/bin/env bash
# Builds the game for web browsers into dist/web/ and serves it on this machine:
#
#   tools/web.sh                   builds, then serves dist/web/ on http://127.0.0.1:8000/
#   tools/web.sh --port N          the same on port N
#   tools/web.sh --build-only      builds dist/web/ and stops
#   tools/web.sh --test-build      builds the page with the browser tests' scripting seam into
#                                  dist/web-test/ instead (never to be put online)
#
# dist/web/ is plain static files with relative addresses: any static web server serves it.
# Everything missing is installed from Debian first (emscripten, the sources of the SDL family,
# built once per machine by tools/web-deps.sh), so a fresh Debian 12 needs nothing else. The
# page is configured and built through the web and web-test presets (CMakePresets.json).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
source tools/web-env.sh

port=8000
serve=true
seam=OFF
while (($#)); do
  case "$1" in
    --build-only) serve=false ;;
    --test-build) seam=ON ;;
    --port)
      port="${2:?--port needs a number}"
      shift
      ;;
    --port=*) port="${1#--port=}" ;;
    *)
      echo "usage: tools/web.sh [--build-only] [--test-build] [--port N]" >&2
      exit 2
      ;;
  esac
  shift
done

# fonttools cuts the page's copy of the font down to the glyphs the game draws.
install_missing python3 python3-fonttools
need_font
# The SDL family, from the machine's cache (built there the first time), linked as
# build-web/deps, where the web presets find it.
tools/web-deps.sh build-web/deps

if [ "$seam" = ON ]; then
  preset=web-test
  out="$root/dist/web-test"
else
  preset=web
  out="$root/dist/web"
fi
VEXILOR_JOBS="${VEXILOR_WEB_JOBS:-2}" preset_build "$preset"
echo "The page is in ${out#"$root"/}/"

if [ "$serve" = true ]; then
  echo "Serving it at http://127.0.0.1:$port/ (Ctrl+C stops)"
  exec /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$out"
fi
