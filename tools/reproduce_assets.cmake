# Makes every asset again in a fresh folder and compares it byte for byte with the kept copy.
#   cmake -DGENERATOR=assetgen -DKEPT=assets -DSCRATCH=folder -P reproduce_assets.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var GENERATOR KEPT SCRATCH)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "reproduce_assets.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${GENERATOR} ${SCRATCH} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "assetgen failed (${result})")
endif()

file(GLOB_RECURSE made RELATIVE ${SCRATCH} ${SCRATCH}/*)
file(GLOB kept RELATIVE ${KEPT} ${KEPT}/*.png ${KEPT}/*.wav ${KEPT}/icon/*)
list(SORT made)
if(NOT made)
  message(FATAL_ERROR "assetgen made no files")
endif()

set(problems "")
foreach(file IN LISTS made)
  if(NOT EXISTS ${KEPT}/${file})
    list(APPEND problems "${file} is made but not kept in assets/")
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${file} ${KEPT}/${file}
                    RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
      list(APPEND problems "${file} differs from what assetgen makes")
    endif()
  endif()
endforeach()
foreach(file IN LISTS kept)
  if(NOT file IN_LIST made)
    list(APPEND problems "${file} is kept in assets/ but assetgen no longer makes it")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "The kept assets are not what the generator makes:\n  ${text}\n"
                      "Run the 'assets' target and commit the results.")
endif()
list(LENGTH made count)
message(STATUS "All ${count} assets match what assetgen makes")
