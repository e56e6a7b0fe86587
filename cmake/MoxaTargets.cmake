# Warnings for the project's own code only.
set(MOXA_WARNINGS -Wall -Wextra -Werror)
# g++ 12 raises two known false positives whose appearance depends on the optimisation level:
# -Wrestrict inside std::string's inlined copy (GCC bug 105329) and -Wmaybe-uninitialized on
# std::variant members built in place (GCC bug 107919). Off for that compiler only, so every
# build type warns alike.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND MOXA_WARNINGS -Wno-restrict -Wno-maybe-uninitialized)
endif()

function(moxa_warnings target)
  target_compile_options(${target} PRIVATE ${MOXA_WARNINGS})
endfunction()

# moxa_library(<target> DEPS <libs...> [EXCLUDE <files...>]): one library per code folder, every
# .cpp under it but those excluded (which a smaller library of the folder builds).
function(moxa_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(TRANSFORM ARG_EXCLUDE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  if(ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${ARG_EXCLUDE})
  endif()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    moxa_warnings(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# moxa_test_suite(<name> DEPS <libs...>): every .cpp in the current folder is one gtest program.
function(moxa_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock moxa_test_main)
  target_compile_definitions(${name} PRIVATE MOXA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" MOXA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  moxa_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "MOXA_SOURCE_DIR=${CMAKE_SOURCE_DIR};MOXA_BINARY_DIR=${CMAKE_BINARY_DIR}"
    TIMEOUT 900)
endfunction()

# moxa_benchmark(<name> SOURCES <files...> DEPS <libs...>)
function(moxa_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  # Includes are written from the repository's root, also in benchmarks that link none of ours.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  moxa_warnings(${name})
endfunction()
