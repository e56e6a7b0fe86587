# Checks that moxa-server carries none of the client: it shares only the envelope and the wire
# types (moxa_wire), so neither the client's libraries nor its code may end up in the program.
# Run as a test: cmake -DPROGRAM=<moxa-server> -P CheckServerLinks.cmake
if(NOT PROGRAM)
  message(FATAL_ERROR "CheckServerLinks: pass -DPROGRAM=<moxa-server>")
endif()

# Shared libraries only the client's layers above engine use (engine's own, such as libcurl,
# may stay: the server builds on engine).
set(client_libraries lua pugixml xlsxwriter)
execute_process(COMMAND readelf -d "${PROGRAM}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "CheckServerLinks: can't read ${PROGRAM}")
endif()
set(failures "")
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
foreach(entry ${needed})
  foreach(lib ${client_libraries})
    if(entry MATCHES "\\[lib${lib}")
      string(APPEND failures "  needs ${entry}\n")
    endif()
  endforeach()
endforeach()

# Code of the client's own: the Lua API (linked statically or not) and the web API client.
execute_process(COMMAND nm -C "${PROGRAM}" COMMAND grep -E " (luaL?_[a-z]+|moxa::WebAPI::)"
                OUTPUT_VARIABLE client RESULTS_VARIABLE rcs)
list(GET rcs 0 rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "CheckServerLinks: can't list the symbols of ${PROGRAM}")
endif()
if(client)
  string(SUBSTRING "${client}" 0 400 some)
  string(APPEND failures "  symbols of the client, such as:\n${some}")
endif()

if(failures)
  message(FATAL_ERROR "moxa-server links client code:\n${failures}")
endif()
