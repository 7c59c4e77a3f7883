# Settles VEXILOR_TESTS and VEXILOR_BENCHMARKS to ON or OFF for the folders below.
#
# AUTO, the default, builds a part when everything it needs besides the game is installed and
# otherwise leaves it out, with one status line naming what is missing and what installs it, so
# that a plain `cmake -S . -B build` works with only the game's own packages. ON asks for the
# part whatever happens: a missing piece then stops the configuration at its find_package. OFF
# leaves it out. The cache keeps the setting as given, so an AUTO build takes a part in once
# what it needs is installed and the build is configured again.

# What each part needs besides the game, as the Debian packages that hold it. The benchmarks
# share the tests' support library, which is written with GoogleTest.
set(vexilor_tests_need)
set(vexilor_benchmarks_need)
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  list(APPEND vexilor_tests_need libgtest-dev)
  list(APPEND vexilor_benchmarks_need libgtest-dev)
endif()
find_package(benchmark QUIET)
if(NOT benchmark_FOUND)
  list(APPEND vexilor_benchmarks_need libbenchmark-dev)
endif()
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(VEXILOR_LIBACL_LOOKED_FOR QUIET libacl)
else()
  list(APPEND vexilor_tests_need pkg-config)
endif()
if(NOT VEXILOR_LIBACL_LOOKED_FOR_FOUND)
  list(APPEND vexilor_tests_need libacl1-dev)
endif()
find_package(X11 QUIET)
if(NOT X11_FOUND OR NOT X11_Xtst_FOUND)
  list(APPEND vexilor_tests_need libx11-dev libxtst-dev)
endif()

set(vexilor_left_out)
set(vexilor_missing)
foreach(part IN ITEMS TESTS BENCHMARKS)
  string(TOLOWER ${part} name)
  string(TOUPPER "${VEXILOR_${part}}" setting)
  if(setting STREQUAL "AUTO")
    # A plain variable of the same name, seen by every folder below in place of the cache's.
    if(vexilor_${name}_need)
      set(VEXILOR_${part} OFF)
      list(APPEND vexilor_left_out "the ${name}")
      list(APPEND vexilor_missing ${vexilor_${name}_need})
    else()
      set(VEXILOR_${part} ON)
    endif()
  endif()
endforeach()
if(vexilor_left_out)
  list(REMOVE_DUPLICATES vexilor_missing)
  list(JOIN vexilor_left_out " and " vexilor_left_out)
  list(JOIN vexilor_missing " " vexilor_missing)
  message(STATUS "Leaving out ${vexilor_left_out}: ${vexilor_missing} not installed "
                 "(tools/setup.sh installs them; then configure again)")
endif()
