# The Windows program, vexilor.exe: included by src/CMakeLists.txt when building for Windows.
#
# A GUI program (no console window opens behind the game), that needs no DLL but Windows' own:
# the SDL family and the C and C++ runtimes (libgcc, libstdc++, winpthreads) are linked into it.
# The standard main is its entry: mingw-w64's start-up code calls it in a GUI program as in a
# console one, so SDL2main (a WinMain that hands SDL_main the command line in UTF-8) has
# nothing to do for a game that takes no arguments, and the shell stays free of SDL's headers.
# Its resources (vexilor.rc.in): the game's icon at 16 to 256 px, made from assets/icon/ with
# icotool (Explorer and the taskbar show the first icon, which SDL also gives the window), its
# version (product name, version, description) and its manifest. Reproducible: no link time
# stamp (-Wl,--no-insert-timestamp) and no build path (-ffile-prefix-map, set for every target
# in the top CMakeLists.txt). Stripped (-s): a player has no use for its symbols.
enable_language(RC)
set_target_properties(vexilor PROPERTIES WIN32_EXECUTABLE ON)
target_link_options(vexilor PRIVATE -static -static-libgcc -static-libstdc++
                    -Wl,--no-insert-timestamp -s)

find_program(VEXILOR_ICOTOOL icotool REQUIRED)
set(icon_sizes 16 24 32 48 64 128)
set(icon_pictures)
foreach(size IN LISTS icon_sizes)
  list(APPEND icon_pictures ${PROJECT_SOURCE_DIR}/assets/icon/vexilor-${size}.png)
endforeach()
# The 256 px picture is kept as PNG inside the icon file (-r), as Windows reads it.
set(icon_large ${PROJECT_SOURCE_DIR}/assets/icon/vexilor-256.png)
set(icon_file ${CMAKE_CURRENT_BINARY_DIR}/vexilor.ico)
add_custom_command(OUTPUT ${icon_file}
  COMMAND ${VEXILOR_ICOTOOL} --create --output=${icon_file} ${icon_pictures} --raw=${icon_large}
  DEPENDS ${icon_pictures} ${icon_large}
  COMMENT "Making the program's icon"
  VERBATIM)

set(VEXILOR_ICON_FILE ${icon_file})
set(VEXILOR_MANIFEST_FILE ${CMAKE_CURRENT_BINARY_DIR}/vexilor.manifest)
set(VEXILOR_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(VEXILOR_VERSION_DOTS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
configure_file(${CMAKE_CURRENT_LIST_DIR}/vexilor.manifest.in ${VEXILOR_MANIFEST_FILE} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vexilor.rc.in ${CMAKE_CURRENT_BINARY_DIR}/vexilor.rc @ONLY)
target_sources(vexilor PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/vexilor.rc)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/vexilor.rc PROPERTIES
                            OBJECT_DEPENDS "${icon_file};${VEXILOR_MANIFEST_FILE}")
