# The game without "play": the splash, then the song browser on the bundled
# catalogue, unpacked into a fresh data folder; a file given on the command
# line is imported among the player's own files, a hostile one is refused.
file(REMOVE_RECURSE ${DATA})
file(MAKE_DIRECTORY ${DATA})
set(ENV{LUMAVELL_DATA_DIR} ${DATA})
execute_process(COMMAND ${PROGRAM} --headless --frames 300
                RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 300)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "lumavell exited with ${code}: ${errors}")
endif()
foreach(expected "MidiBundle decompressed" "Loading SongSelect" "Save")
  if(NOT errors MATCHES "${expected}")
    message(FATAL_ERROR "the log lacks '${expected}': ${errors}")
  endif()
endforeach()
if(NOT EXISTS ${DATA}/Preferences OR NOT EXISTS ${DATA}/JsonStorage OR NOT IS_DIRECTORY ${DATA}/Db/midis)
  message(FATAL_ERROR "the start order left no preferences, settings or document store in ${DATA}")
endif()

execute_process(COMMAND ${PROGRAM} ${PIECE} --headless --frames 300
                RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 300)
get_filename_component(name ${PIECE} NAME)
if(NOT code EQUAL 0 OR NOT EXISTS ${DATA}/${name} OR NOT errors MATCHES "ShowMidiDetail")
  message(FATAL_ERROR "the file given was not imported and opened (${code}): ${errors}")
endif()
# A second start unpacks nothing: the bundle id is recorded.
if(errors MATCHES "Decompressing MidiBundle")
  message(FATAL_ERROR "the bundle was unpacked twice: ${errors}")
endif()

file(WRITE ${DATA}/../hostile.mid "not a MIDI file")
execute_process(COMMAND ${PROGRAM} ${DATA}/../hostile.mid --headless --frames 30
                RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 300)
if(NOT code EQUAL 0 OR EXISTS ${DATA}/hostile.mid OR NOT errors MATCHES "Cannot import")
  message(FATAL_ERROR "a file that is no MIDI file was not refused (${code}): ${errors}")
endif()
