#!/usr/bin/env bash
# Makes the README's screenshots again: docs/screenshots/start-screen.png and playing.png, and
# phone.png. The game runs in a private virtual X display (Xvfb) and is played with real pointer
# and key events; its window is saved as it stands. phone.png is the browser page (built by
# tools/web.sh) in headless Chromium emulating a phone held upright, played by touch. What the play shows varies a little from run to run
# (which enemies fire, whether the mystery ship flies): look at the pictures before committing.
#
#   tools/screenshots.sh                                set up and build build/, then shoot
#   VEXILOR_BUILD_DIR=other-build tools/screenshots.sh  use a build folder already configured
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VEXILOR_BUILD_DIR:-$root/build}"
if [ -z "${VEXILOR_BUILD_DIR:-}" ]; then
  "$root/tools/setup.sh"
  cmake --build --preset test --parallel 2 --target vexilor vexilor_screenshots
else
  cmake --build "$build" --parallel 2 --target vexilor vexilor_screenshots
fi
"$build/tests/window/vexilor_screenshots" "$root/docs/screenshots"

# shellcheck source=tools/web-env.sh
source "$root/tools/web-env.sh"
install_missing chromium chromium-driver python3-selenium python3-pil
"$root/tools/web.sh" --build-only
/usr/bin/python3 "$root/tests/web/phone_screenshot.py" "$root/docs/screenshots/phone.png"
