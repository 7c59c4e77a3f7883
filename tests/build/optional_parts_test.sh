#!/usr/bin/env bash
# The by-hand build with only the game's packages installed, as tools/play.sh leaves a machine:
# one scratch build folder configured again and again, with the tests' and the benchmarks'
# libraries put out of sight and brought back as tools/setup.sh would install them.
#   optional_parts_test.sh SOURCE_FOLDER
set -euo pipefail
source_folder="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build="$work/build"
log="$work/configure.log"
# pkg-config looks here only while libacl is out of sight: it finds nothing.
mkdir "$work/no-pkg-config-files"

fail() {
  echo "FAIL ($case): $1" >&2
  cat "$log" >&2
  exit 1
}

# configure HIDDEN SETTING...: configures the scratch build with the settings given, HIDDEN naming
# what is out of sight: "tests benchmarks", "benchmarks" or "". Gives cmake's status.
configure() {
  local hidden="$1" pkg_config_libdir=()
  shift
  local hide_tests=FALSE hide_benchmarks=FALSE
  if [[ " $hidden " == *" tests "* ]]; then
    hide_tests=TRUE
    pkg_config_libdir=(PKG_CONFIG_LIBDIR="$work/no-pkg-config-files")
  fi
  [[ " $hidden " == *" benchmarks "* ]] && hide_benchmarks=TRUE
  env -u PKG_CONFIG_PATH "${pkg_config_libdir[@]}" cmake -S "$source_folder" -B "$build" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=$hide_tests -DCMAKE_DISABLE_FIND_PACKAGE_X11=$hide_tests \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=$hide_benchmarks "$@" >"$log" 2>&1
}

# expect_targets YES|NO TARGET...: the build has (or has not) each target.
expect_targets() {
  local want="$1" target targets
  shift
  targets="$(cmake --build "$build" --target help)"
  for target in "$@"; do
    if grep -qx "\.\.\. $target" <<<"$targets"; then
      [ "$want" = YES ] || fail "the build has $target"
    else
      [ "$want" = NO ] || fail "the build has no $target"
    fi
  done
}

tests=(vexilor_tests vexilor_test_support vexilor_window_tests)
# The replay tools and the recorder are the game's own, with no test library: always built.
tools=(vexilor_replay vexilor-recorder)
benchmarks=(vexilor_frame_cost_bench vexilor_startup_bench)

# Each case: its name, what is out of sight, the settings, and whether configuring succeeds.
while IFS='|' read -r case hidden settings outcome; do
  read -ra settings <<<"$settings"
  if configure "$hidden" "${settings[@]}"; then status=ok; else status=fails; fi
  [ "$status" = "$outcome" ] || fail "configuring $status"
  case "$case" in
    "the game alone")
      grep -qx -- "-- Leaving out the tests and the benchmarks: libgtest-dev libacl1-dev libx11-dev libxtst-dev libbenchmark-dev not installed (tools/setup.sh installs them; then configure again)" "$log" ||
        fail "no line telling what was left out"
      expect_targets YES vexilor vexilor_core vexilor_data "${tools[@]}"
      expect_targets NO "${tests[@]}" "${benchmarks[@]}"
      ;;
    "the tests asked for") grep -q "GTest" "$log" || fail "the failure names no GoogleTest" ;;
    "the tests installed")
      grep -qx -- "-- Leaving out the benchmarks: libbenchmark-dev not installed (tools/setup.sh installs them; then configure again)" "$log" ||
        fail "no line telling the benchmarks were left out"
      expect_targets YES "${tests[@]}"
      expect_targets NO "${benchmarks[@]}"
      ;;
    "the benchmarks asked for") grep -q "benchmark" "$log" || fail "the failure names no benchmark" ;;
    "everything installed")
      ! grep -q "Leaving out" "$log" || fail "something was left out"
      expect_targets YES vexilor "${tests[@]}" "${benchmarks[@]}"
      ;;
    *) fail "no such case" ;;
  esac
  echo "ok: $case"
done <<'CASES'
the game alone|tests benchmarks||ok
the tests asked for|tests benchmarks|-DVEXILOR_TESTS=ON|fails
the tests installed|benchmarks|-DVEXILOR_TESTS=AUTO|ok
the benchmarks asked for|benchmarks|-DVEXILOR_BENCHMARKS=ON|fails
everything installed||-DVEXILOR_BENCHMARKS=AUTO|ok
CASES
