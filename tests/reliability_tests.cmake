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
# the monitor and the recording decoded by multimon-ng and spandsp. TASTON_STALL_CASES are the
# cases run by the suite; TASTON_STALL_MATRIX adds the whole matrix and its checks as one test
# (about half an hour), which prints its table.
set(TASTON_STALL_CASES
  pulse:program:150:before pulse:program:1000:gap pulse:program:3000:early
  CACHE STRING "The stall matrix's cases run by the test suite (stall_matrix.sh's CASE forms)")
option(TASTON_STALL_MATRIX "Run the whole stall matrix as a test (e2e_stall_matrix_all)" OFF)
taston_e2e_test(e2e_stall_matrix stall_matrix TIMEOUT 400 SERIAL ARGS ${TASTON_STALL_CASES})
if(TASTON_STALL_MATRIX)
  taston_e2e_test(e2e_stall_matrix_all stall_matrix TIMEOUT 5400 SERIAL ARGS --table all)
endif()
