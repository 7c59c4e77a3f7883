# Makes the linked page the same wherever and whenever it is built. Run after every link of the
# page's module, in place:
#
#   cmake -DSCRIPT=dist/web/vexilor.js -DDATA=dist/web/vexilor.data -P reproducible_page.cmake
#
# emscripten's file packager writes two things of the build's own into the module's script: a
# random id for the data file (package_uuid, which only keys a cache of preloaded files that the
# page does not use), new at every link, and the data file's absolute path in the build
# (PACKAGE_NAME and the ids of what waits for it), which would show every player where the page
# was built. The id becomes one made from the data file's contents, in the same form; the path
# becomes the data file's name, which the page asks for relative to itself.
cmake_minimum_required(VERSION 3.25)

foreach(var SCRIPT DATA)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "reproducible_page.cmake needs -D${var}=...")
  endif()
endforeach()

file(READ ${SCRIPT} text)
get_filename_component(data_name ${DATA} NAME)
file(SHA256 ${DATA} hash)
string(REGEX REPLACE "^(........)(....)(....)(....)(............).*$" "\\1-\\2-\\3-\\4-\\5" id
       "${hash}")

# the_one_match(PATTERN WHAT): the script must hold PATTERN exactly once; its first group goes in
# match_1.
function(the_one_match pattern what)
  string(REGEX MATCHALL "${pattern}" found "${text}")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${SCRIPT}: expected one ${what}, found ${count}")
  endif()
  string(REGEX MATCH "${pattern}" found "${text}")
  set(match_1 "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

set(uuid_pattern "\"package_uuid\":\"[0-9a-f-]+\"")
the_one_match("${uuid_pattern}" package_uuid)
string(REGEX REPLACE "${uuid_pattern}" "\"package_uuid\":\"${id}\"" text "${text}")

# The packager names the data file by the path it wrote it to, in PACKAGE_NAME and in the ids of
# the run dependencies that wait for it: every mention becomes the bare name.
the_one_match("var PACKAGE_NAME=\"([^\"]*)\"" PACKAGE_NAME)
set(packed_path "${match_1}")
if(NOT packed_path STREQUAL data_name)
  string(REPLACE "\"${packed_path}\"" "\"${data_name}\"" text "${text}")
  string(REPLACE "\"datafile_${packed_path}\"" "\"datafile_${data_name}\"" text "${text}")
  string(FIND "${text}" "${packed_path}" left)
  if(NOT left EQUAL -1)
    message(FATAL_ERROR "${SCRIPT} still names ${packed_path} at ${left}")
  endif()
endif()

# Written only when it changes, so that a page built again unchanged keeps its files' times.
file(WRITE ${SCRIPT}.new "${text}")
file(COPY_FILE ${SCRIPT}.new ${SCRIPT} ONLY_IF_DIFFERENT)
file(REMOVE ${SCRIPT}.new)
