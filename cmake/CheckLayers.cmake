# Fails when a file under src/ includes a header of a room above its own or
# beside it (the order is in cmake/Layers.cmake), or lies in a room of no
# layer. Names every offending file with its include.
#   cmake -DQUARV_SOURCE_DIR=<checkout> [-DSTAMP=<file>] -P cmake/CheckLayers.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

set(level 0)
foreach(entry IN LISTS QUARV_LAYERS)
  string(REPLACE "," ";" rooms "${entry}")
  foreach(room IN LISTS rooms)
    set(level_of_${room} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${QUARV_SOURCE_DIR}/src
     ${QUARV_SOURCE_DIR}/src/*.h ${QUARV_SOURCE_DIR}/src/*.cpp)
list(SORT files)
set(faults)
foreach(file IN LISTS files)
  string(REGEX REPLACE "/.*" "" room "${file}")
  if(NOT DEFINED level_of_${room})
    list(APPEND faults "src/${file}: src/${room} is in no layer of cmake/Layers.cmake")
    continue()
  endif()
  file(STRINGS ${QUARV_SOURCE_DIR}/src/${file} includes
       REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/[^\"]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" header "${line}")
    string(REGEX REPLACE "/.*" "" target "${header}")
    if(target STREQUAL room OR NOT DEFINED level_of_${target})
      continue()
    endif()
    if(level_of_${target} GREATER level_of_${room})
      list(APPEND faults "src/${file} includes \"${header}\": ${room} lies below ${target}")
    elseif(level_of_${target} EQUAL level_of_${room})
      list(APPEND faults "src/${file} includes \"${header}\": ${room} and ${target} sit side by side")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes against the layers of cmake/Layers.cmake (a room includes only "
                      "rooms below it; move the code to the room its includes point down from):\n"
                      "  ${text}")
endif()
if(DEFINED STAMP)
  file(TOUCH ${STAMP})
endif()
