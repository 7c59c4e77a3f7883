# Building for 64-bit Windows with Debian's mingw-w64 cross compilers, the posix thread variant
# (the one whose C++ library has std::thread and std::mutex). Used by the "windows" preset and
# by tools/windows-deps.sh for the libraries the game links: CMAKE_FIND_ROOT_PATH, given by
# them, names the prefix those libraries are installed in, and libraries, headers and CMake
# packages are looked for there and in the compilers' own folder alone, never among the
# machine's Linux ones. Programs (the build's own tools) are the machine's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(vexilor_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${vexilor_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${vexilor_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${vexilor_mingw}-windres)
set(CMAKE_AR ${vexilor_mingw}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${vexilor_mingw}-ranlib CACHE FILEPATH "")

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${vexilor_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
