#!/usr/bin/env bash
# Sets up and builds what is missing, then runs every check and ends with a pass/fail summary:
#   1. every test (unit, behaviour, soak and window tests) in build/;
#   2. the same tests again in build-sanitize/, built with AddressSanitizer, LeakSanitizer and
#      UndefinedBehaviorSanitizer, stopping at the first error;
#   3. the record reader under libFuzzer for FUZZ_SECONDS (60 by default), built with clang in
#      build-fuzz/, over a scratch copy of tests/fuzz/corpus;
#   4. the Debian package (tests/install/package_test.sh): built by tools/package.sh twice, to
#      the same bytes, linted, installed, played as an ordinary user, purged and installed again,
#      and purged at the end;
#   5. the browser page: built by tools/web.sh (the page and its test build), linked again in
#      another folder to find the same files (tests/web/reproducible_page_test.sh), served from
#      127.0.0.1 and played (tests/web/run.py) in Debian's Chromium, headless, then its core in
#      Debian's firefox-esr, headless, and in WebKitGTK's MiniBrowser under Xvfb, one step each;
#   6. Windows: the zip and the installer built by tools/windows.sh, made again from a copy of
#      the clone in another folder to the same bytes (tests/windows/reproducible_test.sh), and
#      played under Wine on Xvfb (tests/windows/run.py);
#   7. the tests cross-built for Windows with mingw-w64 in build-windows-tests/ and run under
#      Wine (tools/wine-run.sh), the record's as a player who is no administrator.
# Exits non-zero when any of them fails. Safe to run again: only what is stale is rebuilt. Each
# tree is configured and built through its preset (CMakePresets.json), objects come through
# ccache, and the SDL family for the browser and for Windows is built once per machine into
# ~/.cache/vexilor/ (tools/web-deps.sh, tools/windows-deps.sh), so a second clone builds little.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

jobs="$(nproc)"
# shellcheck source=tools/common.sh
source "$root/tools/common.sh"
fuzz_seconds="${FUZZ_SECONDS:-60}"
results=()
failures=0

# step NAME COMMAND...: runs the command, noting how long it took and whether it passed.
step() {
  local name="$1" started status
  shift
  echo
  echo "=== $name"
  started=$(date +%s)
  "$@"
  status=$?
  local took=$(($(date +%s) - started))
  if ((status == 0)); then
    results+=("PASS  $name (${took} s)")
  else
    results+=("FAIL  $name (${took} s, status $status)")
    failures=$((failures + 1))
  fi
  return "$status"
}

summary() {
  echo
  echo "=== Summary"
  printf '  %s\n' "${results[@]}"
  if ((failures)); then
    echo "FAILED: $failures of ${#results[@]} steps"
    exit 1
  fi
  echo "PASSED: all ${#results[@]} steps"
}

run_tests() {
  # The window tests start their own X servers; the outer display serves anything else that
  # wants one.
  xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -noreset" \
    ctest --test-dir "$1" --output-on-failure --parallel "$jobs"
}

build_sanitize() {
  preset_build sanitize
}

sanitized_tests() {
  # Any report fails the test that made it. Leaks inside system libraries that no caller can
  # free are listed in tests/sanitize/lsan.supp.
  ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1" \
    LSAN_OPTIONS="suppressions=$root/tests/sanitize/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    run_tests build-sanitize
}

build_fuzz() {
  preset_build fuzz
}

fuzz_record_reader() {
  # New inputs go into a scratch copy; the committed corpus stays as it is. Anything the fuzzer
  # finds is kept in build-fuzz/findings/.
  rm -rf build-fuzz/corpus && cp -r tests/fuzz/corpus build-fuzz/corpus || return
  mkdir -p build-fuzz/findings
  # The target rewrites its record file for every input: memory-backed /dev/shm is several
  # times faster than a disk-backed temporary folder.
  local scratch="${TMPDIR:-/tmp}"
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=/dev/shm; fi
  TMPDIR="$scratch" build-fuzz/tests/fuzz/highscore_fuzz -max_total_time="$fuzz_seconds" -timeout=10 \
    -rss_limit_mb=2048 -dict=tests/fuzz/json.dict -print_funcs=0 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/findings/ build-fuzz/corpus
}

if ! step "set up and build (tools/setup.sh)" "$root/tools/setup.sh"; then
  summary
fi
step "tests" run_tests build
if step "sanitizer build (build-sanitize)" build_sanitize; then
  step "tests under ASan, LSan and UBSan" sanitized_tests
fi
if step "fuzzer build (build-fuzz, clang)" build_fuzz; then
  step "fuzzing the record reader for ${fuzz_seconds} s" fuzz_record_reader
fi
browser_build() (
  # shellcheck source=tools/web-env.sh
  source "$root/tools/web-env.sh"
  # The three engines: Debian's Chromium driven through chromedriver by Debian's Selenium;
  # firefox-esr spoken to in WebDriver BiDi over a websocket; WebKitGTK's MiniBrowser driven by
  # WebKitWebDriver through Selenium, under Xvfb. Pictures read with PIL.
  install_missing chromium chromium-driver python3-selenium python3-pil \
    firefox-esr python3-websockets webkit2gtk-driver xvfb || return
  "$root/tools/web.sh" --build-only || return
  # The same page from the same commit: linked again elsewhere, it is the same byte for byte.
  "$root/tests/web/reproducible_page_test.sh" || return
  "$root/tools/web.sh" --build-only --test-build || return
  # The desktop's start screen, to hold the page's against, comes from build/.
  cmake --build --preset test --target vexilor_reference_frame --parallel "$jobs"
)

# browser_tests ENGINE: the browser tests that run in the engine (all of them in Chromium).
browser_tests() {
  VEXILOR_WEB_FAILURES="$root/build-web/failures/$1" /usr/bin/python3 "$root/tests/web/run.py" --engine "$1"
}

# windows_package: the zip and the installer, made twice to the same bytes.
windows_package() {
  "$root/tools/windows.sh" && "$root/tests/windows/reproducible_test.sh"
}

# windows_play: the zip's game, a missing data file and the installer, under Wine.
windows_play() {
  /usr/bin/python3 "$root/tests/windows/run.py" --dist "$root/dist"
}

# The tests cross-built for 64-bit Windows (the windows-tests preset, build-windows-tests/) and run
# under Wine (tools/wine-run.sh), with the SDL family for Windows from tools/windows-deps.sh's
# cache and GoogleTest from Debian's sources.
windows_tests() {
  install_missing wine64 wine googletest || return
  "$root/tools/windows-deps.sh" build-windows-tests/deps || return
  preset_build windows-tests || return
  ctest --test-dir build-windows-tests --output-on-failure --parallel "$jobs"
}

step "package: build, lint, install, play, purge" "$root/tests/install/package_test.sh" build
if step "browser: the page built" browser_build; then
  step "browser: the page served on 127.0.0.1 and played in headless Chromium" browser_tests chromium
  step "browser: the page's core played in headless Firefox (firefox-esr)" browser_tests firefox
  step "browser: the page's core played in WebKit (MiniBrowser under Xvfb)" browser_tests webkit
fi
if step "windows: the zip and the installer built, twice to the same bytes" windows_package; then
  step "windows: the zip's game and the installer played under Wine" windows_play
fi
step "windows: the tests cross-built and run under Wine" windows_tests
summary
