# Sourced by the browser build's scripts: what Debian's emscripten needs around it.
# Its emcc loads Debian's own node modules (acorn) and runs under Debian's python3; another
# node or python3 first on PATH breaks it.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
export PATH=/usr/bin:$PATH
# Debian's emscripten ships a frozen cache of its system libraries: it must stay the one used.
unset EM_CACHE

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
