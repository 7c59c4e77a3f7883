# Sourced by the browser build's scripts: what Debian's emscripten needs around it.
# Its emcc loads Debian's own node modules (acorn) and runs under Debian's python3; another
# node or python3 first on PATH breaks it.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
export PATH=/usr/bin:$PATH
# Debian's emscripten ships a frozen cache of its system libraries: it must stay the one used.
unset EM_CACHE

web_sudo=()
if [ "$(id -u)" -ne 0 ]; then web_sudo=(sudo); fi
web_apt_updated=false

# web_install_missing PACKAGE...: installs from Debian those not installed yet.
web_install_missing() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  if [ "$web_apt_updated" = false ]; then
    "${web_sudo[@]}" apt-get update -qq
    web_apt_updated=true
  fi
  DEBIAN_FRONTEND=noninteractive "${web_sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}
