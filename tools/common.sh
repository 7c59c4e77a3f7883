# shellcheck shell=bash
# Sourced by the scripts under tools/ (and the tests that build): what they share. Installing
# Debian's packages that are missing, as root or with sudo, updating apt's lists at most once;
# the font from its npm package; configuring and building a tree through its preset
# (CMakePresets.json).

vexilor_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
updated=false

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# install_missing PACKAGE...: installs those not installed yet, updating apt's lists once.
install_missing() {
  local missing=() package
  for package in "$@"; do
    installed "$package" || missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  if [ "$updated" = false ]; then
    "${sudo[@]}" apt-get update -qq
    updated=true
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}

# need_font: the game's one outside data file, Source Code Pro Medium, from its npm package at
# the version package-lock.json pins. Node.js and npm may come from elsewhere (NodeSource's
# nodejs bundles npm and conflicts with Debian's npm package): Debian's npm is installed only
# when there is no npm at all.
need_font() {
  [ ! -f "$vexilor_root/node_modules/source-code-pro/TTF/SourceCodePro-Medium.ttf" ] || return 0
  if ! command -v npm >/dev/null 2>&1; then
    install_missing npm || return
  fi
  (cd "$vexilor_root" && npm ci --no-audit --no-fund)
}

# preset_build PRESET [BUILD_OPTION...]: configures PRESET's tree and builds it with its build
# preset, passing BUILD_OPTIONs on (--target, --parallel). Configured every time: it is quick
# when nothing changed, and a preset changed since reaches a tree made before it. The
# configuration's lines are shown only when it fails, warns or leaves a part out.
preset_build() {
  local preset="$1" output
  shift
  if ! output="$(cd "$vexilor_root" && cmake --preset "$preset" 2>&1)"; then
    printf '%s\n' "$output" >&2
    echo "Configuring the $preset preset failed" >&2
    return 1
  fi
  if grep -q '^CMake Warning' <<<"$output"; then
    printf '%s\n' "$output" >&2
  else
    grep '^-- Leaving out' <<<"$output" || true
  fi
  (cd "$vexilor_root" && cmake --build --preset "$preset" --parallel "${VEXILOR_JOBS:-$(nproc)}" "$@")
}
