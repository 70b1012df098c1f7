# Plays a piece headless to its end and checks the contract of what it
# prints: exactly one line, the result, with every key; autoplay misses nothing.
file(REMOVE_RECURSE ${DATA})
file(MAKE_DIRECTORY ${DATA})
set(ENV{LUMAVELL_DATA_DIR} ${DATA})
execute_process(COMMAND ${PROGRAM} play ${PIECE} --autoplay --headless
                RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 600)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "lumavell exited with ${code}: ${errors}")
endif()
set(line "^result score=[0-9]+ grade=[A-Z]+ perfect=[0-9]+ great=0 good=0 bad=0 miss=0 maxCombo=[0-9]+ accuracy=100\\.00%\n$")
if(NOT output MATCHES "${line}")
  message(FATAL_ERROR "not one result line of an all-Perfect play on stdout: '${output}'")
endif()
