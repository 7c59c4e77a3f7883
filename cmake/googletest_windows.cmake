# GoogleTest for the tests cross-built for Windows: Debian packages it built for Linux only, and
# its sources (the googletest package) for any build. Built here, once per tree, as GTest::gtest,
# the name the Linux package's CMake files give it.
if(NOT TARGET GTest::gtest)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  if(NOT EXISTS /usr/src/googletest/googletest/CMakeLists.txt)
    message(FATAL_ERROR "The Windows tests build GoogleTest from Debian's googletest package: "
                        "apt-get install googletest")
  endif()
  add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
