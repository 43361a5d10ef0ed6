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
# and the program stopped on ALSA itself (through ALSA's pulse PCM to a private PulseAudio), the
# monitor and the recording decoded by multimon-ng and spandsp. The suite runs the cases
# below (-DTASTON_STALL_CASES="CASE;..." runs others instead); -DTASTON_STALL_MATRIX=ON adds the
# whole matrix and its checks as one test, e2e_stall_matrix_all (about 25 minutes), which prints
# its table.
# The cases are those that hold on every server in repeated runs: the program stopped before a
# key-on and in a gap, the server stopped late in a tone and in a gap. A stop in the first tens
# of ms of a tone or in its middle can still split or double a symbol (bench/README.md, 12).
set(stall_cases
  pulse:program:150:before pulse:program:500:gap pulse:server:1000:late pulse:server:3000:gap
  pipewire-pulse:program:150:before pipewire-pulse:program:500:gap
  pipewire-pulse:server:1000:late pipewire-pulse:server:3000:gap
  pipewire:program:150:before pipewire:program:500:gap pipewire:server:1000:late
  pipewire:server:3000:gap alsa:program:150:before alsa:program:500:gap
  alsa:held-resume)
if(DEFINED TASTON_STALL_CASES)
  set(stall_cases ${TASTON_STALL_CASES})
endif()
option(TASTON_STALL_MATRIX "Run the whole stall matrix as a test (e2e_stall_matrix_all)" OFF)
taston_e2e_test(e2e_stall_matrix stall_matrix TIMEOUT 400 SERIAL ARGS ${stall_cases})
if(TASTON_STALL_MATRIX)
  taston_e2e_test(e2e_stall_matrix_all stall_matrix TIMEOUT 5400 SERIAL ARGS --table all)
endif()
