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
