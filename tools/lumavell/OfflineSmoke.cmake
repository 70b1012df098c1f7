# A headless autoplay with a service that cannot be reached plays and prints
# its one result line as ever, and says "Offline" once (not for every retry);
# a service address that is no wss address stops the program at once,
# naming the option.
file(REMOVE_RECURSE ${DATA})
file(MAKE_DIRECTORY ${DATA})
set(ENV{LUMAVELL_DATA_DIR} ${DATA})
execute_process(COMMAND ${PROGRAM} play --autoplay --headless --service wss://127.0.0.1:1/websocket
                RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 600)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "lumavell exited with ${code}: ${errors}")
endif()
if(NOT output MATCHES "^result score=[0-9]+ [^\n]*\n$")
  message(FATAL_ERROR "not one result line on stdout: '${output}'")
endif()
string(REGEX MATCHALL "Offline: the service at wss://127\\.0\\.0\\.1:1/websocket cannot be reached" told "${errors}")
list(LENGTH told times)
if(NOT times EQUAL 1)
  message(FATAL_ERROR "\"Offline\" said ${times} times, not once: ${errors}")
endif()

set(ENV{LUMAVELL_SERVICE} "wss://localhost:8443/web socket")
execute_process(COMMAND ${PROGRAM} play --autoplay --headless
                RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
if(NOT code EQUAL 2 OR NOT errors MATCHES "LUMAVELL_SERVICE: .* is no service address" OR NOT output STREQUAL "")
  message(FATAL_ERROR "a bad LUMAVELL_SERVICE was not refused (${code}): '${output}' '${errors}'")
endif()
