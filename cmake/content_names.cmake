# Names the page's module by its contents, so that two versions of the page never share a file
# name: a tab loads the files of the version its index.html names, whatever a host, a browser's
# HTTP cache or the page's service worker holds of another. Run when the page is built, after the
# link (and reproducible_page.cmake); the browser tests run it on copies of the page they change:
#
#   cmake -DPAGE=dist/web [-DMODULE=<link folder>] [-DINDEX=<index.html>] -P content_names.cmake
#
# MODULE: the folder the module was linked into (vexilor.js, vexilor.wasm, vexilor.data), whose
# files take the place of the module's files in PAGE; without it, the module's files in PAGE are
# named again (after a change to one of them). INDEX: the page's index.html as configured, which
# loads vexilor.js; without it, PAGE's own. The data file and the WebAssembly module become
# vexilor.<hash>.data and vexilor.<hash>.wasm, the script is given their names (it asks for both
# by name), and the script becomes vexilor.<hash>.js, the name index.html loads it by. <hash> is
# the first 16 hex digits of the file's SHA-256; the script's covers its partners' names, so a new
# data file or module gives a new script name too. Files are written only when they change, and
# the module's files of earlier builds are taken out of PAGE.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED PAGE)
  message(FATAL_ERROR "content_names.cmake needs -DPAGE=...")
endif()
set(kinds js wasm data)

# source_of(KIND): the module's file of that kind to name, in source_KIND.
foreach(kind IN LISTS kinds)
  if(DEFINED MODULE)
    set(source_${kind} ${MODULE}/vexilor.${kind})
    if(NOT EXISTS ${source_${kind}})
      message(FATAL_ERROR "${MODULE} has no vexilor.${kind}")
    endif()
  else()
    file(GLOB found ${PAGE}/vexilor*.${kind})
    list(LENGTH found count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "${PAGE}: expected one vexilor*.${kind}, found ${count}")
    endif()
    set(source_${kind} ${found})
  endif()
  get_filename_component(old_${kind} ${source_${kind}} NAME)
endforeach()

# count(TEXT NEEDLE OUT): how many times NEEDLE is in TEXT.
function(count text needle out)
  string(LENGTH "${text}" whole)
  string(REPLACE "${needle}" "" rest "${text}")
  string(LENGTH "${rest}" left)
  string(LENGTH "${needle}" each)
  math(EXPR times "(${whole} - ${left}) / ${each}")
  set(${out} ${times} PARENT_SCOPE)
endfunction()

# replace_once(WHERE TEXT OLD NEW OUT): TEXT with its one OLD made NEW; fails naming WHERE when
# OLD is not there exactly once.
function(replace_once where text old new out)
  count("${text}" "${old}" times)
  if(NOT times EQUAL 1)
    message(FATAL_ERROR "${where}: expected ${old} once, found it ${times} times")
  endif()
  string(REPLACE "${old}" "${new}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# write_if_changed(PATH TEXT): written only when it changes, keeping an unchanged file's time.
function(write_if_changed path text)
  file(WRITE ${path}.new "${text}")
  file(COPY_FILE ${path}.new ${path} ONLY_IF_DIFFERENT)
  file(REMOVE ${path}.new)
endfunction()

function(content_name kind hash out)
  string(SUBSTRING "${hash}" 0 16 short)
  set(${out} vexilor.${short}.${kind} PARENT_SCOPE)
endfunction()

# The data file and the module: copied (or renamed) to their names.
foreach(kind wasm data)
  file(SHA256 ${source_${kind}} hash)
  content_name(${kind} ${hash} new_${kind})
  if(NOT source_${kind} STREQUAL "${PAGE}/${new_${kind}}")
    file(COPY_FILE ${source_${kind}} ${PAGE}/${new_${kind}} ONLY_IF_DIFFERENT)
  endif()
endforeach()

# The script, told its partners' names: the module once (the file it compiles), the data file in
# the packager's name for it and in the ids of what waits for it.
file(READ ${source_js} script)
replace_once(${source_js} "${script}" "\"${old_wasm}\"" "\"${new_wasm}\"" script)
count("${script}" "\"${old_data}\"" times)
if(times EQUAL 0)
  message(FATAL_ERROR "${source_js} does not name \"${old_data}\"")
endif()
string(REPLACE "\"${old_data}\"" "\"${new_data}\"" script "${script}")
string(REPLACE "\"datafile_${old_data}\"" "\"datafile_${new_data}\"" script "${script}")
foreach(kind wasm data)
  if(NOT old_${kind} STREQUAL new_${kind})
    string(FIND "${script}" "${old_${kind}}" left)
    if(NOT left EQUAL -1)
      message(FATAL_ERROR "${source_js} still names ${old_${kind}} at ${left}")
    endif()
  endif()
endforeach()
string(SHA256 hash "${script}")
content_name(js ${hash} new_js)
write_if_changed(${PAGE}/${new_js} "${script}")

# The module's files of any other build leave the page.
foreach(kind IN LISTS kinds)
  file(GLOB found ${PAGE}/vexilor*.${kind})
  foreach(file IN LISTS found)
    if(NOT file STREQUAL "${PAGE}/${new_${kind}}")
      file(REMOVE ${file})
    endif()
  endforeach()
endforeach()

# index.html loads the script by its name.
if(DEFINED INDEX)
  set(index ${INDEX})
else()
  set(index ${PAGE}/index.html)
endif()
file(READ ${index} text)
replace_once(${index} "${text}" "src=\"${old_js}\"" "src=\"${new_js}\"" text)
write_if_changed(${PAGE}/index.html "${text}")
