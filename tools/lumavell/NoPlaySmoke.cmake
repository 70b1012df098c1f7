# A piece without notes, headless: the program says there is nothing to play
# and exits with 1 instead of waiting for a play that never comes.
file(REMOVE_RECURSE ${DATA})
file(MAKE_DIRECTORY ${DATA})
set(ENV{LUMAVELL_DATA_DIR} ${DATA})
execute_process(COMMAND printf "MThd\\000\\000\\000\\006\\000\\000\\000\\001\\000\\140MTrk\\000\\000\\000\\004\\000\\377\\057\\000"
                OUTPUT_FILE ${DATA}/empty.mid)
execute_process(COMMAND ${PROGRAM} play ${DATA}/empty.mid --headless
                RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
if(NOT code EQUAL 1 OR NOT errors MATCHES "no play: " OR NOT output STREQUAL "")
  message(FATAL_ERROR "expected exit 1 with 'no play' and no result line, got ${code}: '${output}' '${errors}'")
endif()
