# Checks every relative link of the project's Markdown pages: the file or folder it names
# exists, and the heading its #anchor names is in that page (the anchor as GitHub makes it:
# the heading in lower case, its spaces as hyphens, every other character but letters, digits,
# hyphens and underscores left out; this script reads ASCII headings alone).
#
#   cmake -DROOT=DIR [-DPAGES="a.md;b.md"] -P tests/docs/links.cmake
#
# PAGES are relative to ROOT; by default README.md, docs/*.md and tools/README.md. Fails naming
# every broken link: page, link and what is wrong.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=DIR [-DPAGES=...] -P links.cmake")
endif()
if(NOT PAGES)
  file(GLOB docs RELATIVE ${ROOT} ${ROOT}/docs/*.md)
  set(PAGES README.md tools/README.md ${docs})
endif()

# anchors_of(page out): the anchors of a page's headings.
function(anchors_of page out)
  file(STRINGS ${page} headings REGEX "^#+ ")
  set(anchors "")
  foreach(heading IN LISTS headings)
    string(REGEX REPLACE "^#+ +" "" text "${heading}")
    string(TOLOWER "${text}" text)
    string(REGEX REPLACE "[^a-z0-9 _-]" "" text "${text}")
    string(REPLACE " " "-" text "${text}")
    list(APPEND anchors "${text}")
  endforeach()
  set(${out} "${anchors}" PARENT_SCOPE)
endfunction()

set(broken "")
set(checked 0)
foreach(page IN LISTS PAGES)
  set(file ${ROOT}/${page})
  if(NOT EXISTS ${file})
    list(APPEND broken "${page}: the page itself is missing")
    continue()
  endif()
  file(READ ${file} text)
  get_filename_component(folder ${file} DIRECTORY)
  # Square brackets mean something to CMake's lists: a link's "](" is found as "}(".
  string(REPLACE "]" "}" text "${text}")
  string(REPLACE "[" "{" text "${text}")
  string(REGEX MATCHALL "}\\([^) \n]+\\)" links "${text}")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^}\\((.*)\\)$" "\\1" target "${link}")
    if(target MATCHES "^[a-z]+:")
      continue()  # an address elsewhere (https:, mailto:)
    endif()
    math(EXPR checked "${checked} + 1")
    string(REGEX REPLACE "#.*$" "" path "${target}")
    set(anchor "")
    if(target MATCHES "#(.*)$")
      set(anchor "${CMAKE_MATCH_1}")
    endif()
    if(path STREQUAL "")
      set(linked ${file})
    else()
      set(linked ${folder}/${path})
    endif()
    if(NOT EXISTS ${linked})
      list(APPEND broken "${page}: ${target}: no such file")
    elseif(anchor)
      anchors_of(${linked} anchors)
      if(NOT anchor IN_LIST anchors)
        list(APPEND broken "${page}: ${target}: no heading with that anchor")
      endif()
    endif()
  endforeach()
endforeach()

if(broken)
  list(LENGTH broken count)
  list(JOIN broken "\n  " lines)
  message(FATAL_ERROR "${count} of ${checked} relative links broken:\n  ${lines}")
endif()
message(STATUS "${checked} relative links hold")
