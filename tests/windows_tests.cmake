# The tests cross-built for Windows (the windows-tests preset) and run under Wine: every test
# program runs through tools/wine-run.sh, its CROSSCOMPILING_EMULATOR, for the list of its tests
# as for each test. GoogleTest is built from Debian's own sources (cmake/googletest_windows.cmake).
include(${PROJECT_SOURCE_DIR}/cmake/googletest_windows.cmake)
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

# Every other test that Windows can run, in one program as on Linux: the rules, the objects, the
# screens, the replays, the sounds, the media layer on SDL's dummy drivers and the controller on
# SDL's virtual one. Left out: the record's tests (above), what only POSIX systems do (every
# posix/ folder) and the tests of the Linux program, its window and its package (window/,
# install/), of the page (web/) and the fuzzer (fuzz/). Run as the user running the tests.
file(GLOB_RECURSE VEXILOR_WINDOWS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
list(FILTER VEXILOR_WINDOWS_TESTS EXCLUDE REGEX "/(records|posix|window|windows|fuzz|web)/")
get_target_property(VEXILOR_TEST_SUPPORT_SOURCES vexilor_test_support SOURCES)
list(REMOVE_ITEM VEXILOR_WINDOWS_TESTS ${VEXILOR_TEST_SUPPORT_SOURCES})
add_executable(vexilor_tests ${VEXILOR_WINDOWS_TESTS})
target_link_libraries(vexilor_tests PRIVATE vexilor_test_support)
target_link_options(vexilor_tests PRIVATE -static)
gtest_discover_tests(vexilor_tests
  TEST_FILTER "-Soak.*"
  DISCOVERY_TIMEOUT 300
  PROPERTIES TIMEOUT 300)
