# Writes the page's service worker: the template with the page's files, each with its SHA-256,
# for it to keep, and the build's version. Run when the page is built, once every other file is in
# place:
#
#   cmake -DPAGE=dist/web -DTEMPLATE=src/web/page/service_worker.js -P offline_files.cmake
#
# The files are every file in PAGE but the worker itself; the version is the SHA-256 of the
# worker's own text with the files written in, so that any change to any file or to the worker
# makes a new version (and a cache of its own).
cmake_minimum_required(VERSION 3.25)

foreach(var PAGE TEMPLATE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "offline_files.cmake needs -D${var}=...")
  endif()
endforeach()

set(worker service_worker.js)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${PAGE} ${PAGE}/*)
list(REMOVE_ITEM files ${worker})
list(SORT files)
if(NOT "index.html" IN_LIST files)
  message(FATAL_ERROR "${PAGE} has no index.html")
endif()

set(entries "")
foreach(file IN LISTS files)
  file(SHA256 ${PAGE}/${file} hash)
  list(APPEND entries "  \"${file}\": \"${hash}\"")
endforeach()
list(JOIN entries ",\n" FILES)
set(FILES "{\n${FILES}\n}")

file(READ ${TEMPLATE} text)
string(REPLACE "@FILES@" "${FILES}" text "${text}")
string(SHA256 version "${text}")
string(SUBSTRING ${version} 0 16 VERSION)
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
# Written only when it changes, so that an unchanged page keeps its version's worker as it is.
file(WRITE ${PAGE}/${worker}.new "${text}")
file(COPY_FILE ${PAGE}/${worker}.new ${PAGE}/${worker} ONLY_IF_DIFFERENT)
file(REMOVE ${PAGE}/${worker}.new)
message(STATUS "The page's version ${VERSION}: ${PAGE}/${worker}")
