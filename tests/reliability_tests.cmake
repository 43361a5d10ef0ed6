# The built program kept from losing digits or destroying files.

# Stopped and continued in the middle of a sequence with the sound going to a private PulseAudio
# server: every symbol still heard from the server and in the recording.
add_test(NAME e2e_stall
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/stall_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(e2e_stall PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)

# Output paths that would overwrite the configuration, the program or each other are refused
# before anything is written.
add_test(NAME e2e_output_paths
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/output_paths_test.sh ${CMAKE_BINARY_DIR})

# Idle at the prompt with a recording: the file keeps up, SIGTERM ends it at once.
add_test(NAME e2e_idle
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/idle_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(e2e_idle PROPERTIES TIMEOUT 120)
