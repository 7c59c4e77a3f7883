# The tests cross-built for Windows (the windows-tests preset) and run under Wine: every test
# program runs through tools/wine-run.sh, its CROSSCOMPILING_EMULATOR, for the list of its tests
# as for each test. GoogleTest is built here from Debian's own sources (the googletest package),
# as Debian packages it for Linux only.
if(NOT TARGET GTest::gtest)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  # Its own CMake names the library GTest::gtest, as the Linux package's does.
  add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
include(GoogleTest)
set(VEXILOR_WINE_RUN ${PROJECT_SOURCE_DIR}/tools/wine-run.sh)

# The record's tests: the record's code compiled in (its shared files and Windows' own), the
# portable tests of tests/records and Windows' own (records/windows), with their own main, which
# also plays the second copy of the game that some of them start. They run as a player who is
# no administrator (wine-run.sh --as-player), whose rights a folder's permissions can refuse.
file(GLOB VEXILOR_WINDOWS_RECORD_SOURCES CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/src/records/*.cpp ${PROJECT_SOURCE_DIR}/src/records/windows/*.cpp)
file(GLOB VEXILOR_WINDOWS_RECORD_TESTS CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/records/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/records/windows/*.cpp)
add_executable(vexilor_record_tests ${VEXILOR_WINDOWS_RECORD_TESTS} ${VEXILOR_WINDOWS_RECORD_SOURCES}
               ${CMAKE_CURRENT_SOURCE_DIR}/support/game_dir.cpp)
target_include_directories(vexilor_record_tests PRIVATE ${PROJECT_SOURCE_DIR}/src
                                                        ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(vexilor_record_tests PRIVATE VEXILOR_GAME_DIR="${VEXILOR_GAME_DIR}")
target_link_libraries(vexilor_record_tests PRIVATE vexilor_warnings nlohmann_json::nlohmann_json
                                                   GTest::gtest)
# One program file that needs no DLL but Windows' own.
target_link_options(vexilor_record_tests PRIVATE -static)
set_target_properties(vexilor_record_tests PROPERTIES
  CROSSCOMPILING_EMULATOR "${VEXILOR_WINE_RUN};--as-player")
# A first run makes Wine's prefix, which takes up to a minute on a busy machine.
gtest_discover_tests(vexilor_record_tests DISCOVERY_TIMEOUT 300 PROPERTIES TIMEOUT 120)
