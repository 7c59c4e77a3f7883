# The flags Debian builds its own packages with (dpkg-buildflags), with every hardening feature
# on: fortified C library calls, stack protection, read-only relocations bound at start-up.
# Asked for at every configure, so that a tree configured before gets them too. dpkg-buildflags
# maps the folder it runs in to "." in the debug information (-ffile-prefix-map), so it runs in
# the source folder: the same sources give the same objects wherever they are.
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
function(vexilor_debian_flags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()
vexilor_debian_flags(CPPFLAGS debian_cppflags)
vexilor_debian_flags(CXXFLAGS debian_cxxflags)
vexilor_debian_flags(LDFLAGS debian_ldflags)
string(APPEND CMAKE_CXX_FLAGS " ${debian_cppflags} ${debian_cxxflags}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${debian_ldflags}")
message(STATUS "Debian's build flags: ${debian_cppflags} ${debian_cxxflags}; linking: ${debian_ldflags}")
