# Names every file of the page but index.html, the manifest and the service worker by its
# contents, so that two versions of the page never share a file name: a tab loads the files of the
# version its index.html names, whatever a host, a browser's HTTP cache or the page's service
# worker holds of another. Run when the page is built, after the link (and reproducible_page.cmake)
# and before the worker is written (offline_files.cmake); the browser tests run it on copies of the
# page they change:
#
#   cmake -DPAGE=dist/web [-DMODULE=<link folder>] [-DSOURCES=<folder>] -P content_names.cmake
#
# MODULE: the folder the module was linked into (vexilor.js, vexilor.wasm, vexilor.data), whose
# files take the place of the module's files in PAGE; without it, the module's files in PAGE are
# named again (after a change to one of them). SOURCES: the page's own files as configured, under
# their plain names (index.html, which loads vexilor.js, page.js and page.css; the manifest, which
# names icons/vexilor-192.png; and those files), which take the place of PAGE's, and PAGE is left
# with nothing else; without it, PAGE's own files are named again.
#
# The data file and the WebAssembly module become vexilor.<hash>.data and vexilor.<hash>.wasm, the
# script is given their names (it asks for both by name), and the script becomes
# vexilor.<hash>.js; every other file becomes <name>.<hash>.<kind> beside where it was; index.html
# and the manifest name each by its new name. <hash> is the first 16 hex digits of the file's
# SHA-256; the module's script's covers its partners' names, so a new data file or module gives a
# new script name too. Files are written only when they change, and the files of earlier builds
# are taken out of PAGE.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED PAGE)
  message(FATAL_ERROR "content_names.cmake needs -DPAGE=...")
endif()
file(MAKE_DIRECTORY ${PAGE})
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

# The page's own files (every other file but the worker), named by their contents.
set(fixed_names index.html manifest.webmanifest service_worker.js)
if(DEFINED SOURCES)
  set(from ${SOURCES})
else()
  set(from ${PAGE})
endif()
file(READ ${from}/index.html index_text)
file(READ ${from}/manifest.webmanifest manifest_text)
replace_once(${from}/index.html "${index_text}" "src=\"${old_js}\"" "src=\"${new_js}\"" index_text)
set(kept ${fixed_names} ${new_js} ${new_wasm} ${new_data})
file(GLOB_RECURSE own LIST_DIRECTORIES false RELATIVE ${from} ${from}/*)
list(SORT own)
foreach(file IN LISTS own)
  if(file IN_LIST fixed_names OR file MATCHES "^vexilor(\\.[0-9a-f]+)?\\.(js|wasm|data)$")
    continue()
  endif()
  # <folder/><name>[.<old hash>].<kind> becomes <folder/><name>.<hash>.<kind>.
  get_filename_component(folder ${file} DIRECTORY)
  get_filename_component(name ${file} NAME_WLE)
  get_filename_component(kind ${file} LAST_EXT)
  string(REGEX REPLACE "\\.[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$" "" name "${name}")
  file(SHA256 ${from}/${file} hash)
  string(SUBSTRING "${hash}" 0 16 short)
  set(named "${name}.${short}${kind}")
  if(folder)
    set(named "${folder}/${named}")
    file(MAKE_DIRECTORY ${PAGE}/${folder})
  endif()
  count("${index_text}${manifest_text}" "\"${file}\"" times)
  if(times EQUAL 0)
    message(FATAL_ERROR "neither index.html nor the manifest names \"${file}\"")
  endif()
  string(REPLACE "\"${file}\"" "\"${named}\"" index_text "${index_text}")
  string(REPLACE "\"${file}\"" "\"${named}\"" manifest_text "${manifest_text}")
  if(NOT "${from}/${file}" STREQUAL "${PAGE}/${named}")
    file(COPY_FILE ${from}/${file} ${PAGE}/${named} ONLY_IF_DIFFERENT)
  endif()
  list(APPEND kept ${named})
endforeach()
write_if_changed(${PAGE}/index.html "${index_text}")
write_if_changed(${PAGE}/manifest.webmanifest "${manifest_text}")

# Nothing else stays in the page: the files of earlier builds, under any name.
file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE ${PAGE} ${PAGE}/*)
foreach(file IN LISTS present)
  if(NOT file IN_LIST kept)
    file(REMOVE ${PAGE}/${file})
  endif()
endforeach()
