# Checks the layering rule: a code folder includes only from itself and the folders below it.
# Run as a test: cmake -DROOT=<source dir> -P CheckLayering.cmake
# The order is the one of the top CMakeLists.txt; a folder may include any folder before it.
set(layers engine core net server tools world gamedata shell battle heroes meta app)
# Folders outside the order that may include everything (they sit above the code).
set(free tests bench fuzz content)

if(NOT ROOT)
  message(FATAL_ERROR "CheckLayering: pass -DROOT=<source dir>")
endif()

# server takes only the envelope and the wire types of net.
set(narrow_server_net "net/envelope.h" "net/web_api_wire.h")

set(failures "")
list(LENGTH layers count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET layers ${i} folder)
  set(allowed "")
  foreach(j RANGE ${i})
    list(GET layers ${j} below)
    list(APPEND allowed ${below})
  endforeach()
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(src ${sources})
    file(STRINGS "${src}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    file(RELATIVE_PATH rel "${ROOT}" "${src}")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" inc "${line}")
      if(NOT inc MATCHES "/")
        continue()  # a file beside the includer
      endif()
      string(REGEX REPLACE "/.*$" "" top "${inc}")
      if(NOT EXISTS "${ROOT}/${top}" OR NOT IS_DIRECTORY "${ROOT}/${top}")
        continue()  # a library's own header, not one of our folders
      endif()
      list(FIND allowed "${top}" found)
      if(found EQUAL -1)
        list(APPEND failures "${rel}: includes \"${inc}\" from ${top}/, which is above ${folder}/")
        continue()
      endif()
      if(folder STREQUAL "server" AND top STREQUAL "net")
        list(FIND narrow_server_net "${inc}" ok)
        if(ok EQUAL -1)
          list(APPEND failures "${rel}: includes \"${inc}\"; server/ takes only the envelope and wire types of net/")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Layering broken:\n  ${text}")
endif()
message(STATUS "Layering: every include goes down")
