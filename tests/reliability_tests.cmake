# The built program kept from losing digits or destroying files.

# Stopped and continued in the middle of a sequence with the sound going to a private PulseAudio
# server: every symbol still heard from the server and in the recording.
taston_e2e_test(e2e_stall stall_test TIMEOUT 120 SERIAL)

# Output paths that would overwrite the configuration, the program or each other are refused
# before anything is written.
taston_e2e_test(e2e_output_paths output_paths_test)

# Idle at the prompt with a recording: the file keeps up, SIGTERM ends it at once.
taston_e2e_test(e2e_idle idle_test TIMEOUT 120)

# Stop and continue, larger and smaller terminals, standard input that is no terminal, an
# unwritable screen file.
taston_e2e_test(e2e_terminal_life terminal_life_test TIMEOUT 180)

# The stall matrix (tests/e2e/stall_matrix.sh): the server or the program stopped for 50 ms to
# 3 s before, in and after a tone on PulseAudio, PipeWire with pipewire-pulse and PipeWire alone,
# the monitor and the recording decoded by multimon-ng and spandsp. The suite runs the cases
# below (-DTASTON_STALL_CASES="CASE;..." runs others instead); -DTASTON_STALL_MATRIX=ON adds the
# whole matrix and its checks as one test, e2e_stall_matrix_all (about 25 minutes), which prints
# its table.
set(stall_cases
  pulse:program:150:before pulse:program:500:early pulse:program:1000:late pulse:program:3000:gap
  pipewire-pulse:program:250:before pipewire-pulse:program:1000:early
  pipewire-pulse:program:500:gap
  pipewire:program:3000:before pipewire:program:500:early pipewire:program:150:gap)
if(DEFINED TASTON_STALL_CASES)
  set(stall_cases ${TASTON_STALL_CASES})
endif()
option(TASTON_STALL_MATRIX "Run the whole stall matrix as a test (e2e_stall_matrix_all)" OFF)
taston_e2e_test(e2e_stall_matrix stall_matrix TIMEOUT 400 SERIAL ARGS ${stall_cases})
if(TASTON_STALL_MATRIX)
  taston_e2e_test(e2e_stall_matrix_all stall_matrix TIMEOUT 5400 SERIAL ARGS --table all)
endif()
