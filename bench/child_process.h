#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace taston::bench {

// A program started for a measurement, with its standard input and/or output on pipes.
struct ChildProcess {
  pid_t pid = -1;
  int stdin_fd = -1;   // write end, or -1
  int stdout_fd = -1;  // read end, or -1
};

// Starts argv[0] (searched on PATH) in dir with extra environment variables ("NAME=value").
// Standard input and output go to pipes when asked for, else to /dev/null; standard error to
// /dev/null. Exits the measurement with a message if it cannot.
ChildProcess start_child(const std::vector<std::string>& argv, const std::string& dir,
                         const std::vector<std::string>& environment, bool pipe_stdin,
                         bool pipe_stdout);

// Starts argv[0] in dir on a terminal of its own (80 x 25, TERM=xterm): its standard input and
// output are the terminal, whose other side is `terminal_fd` (keys written there are typed; what
// the program draws must be read from there, see drain_terminal). Standard error goes to
// /dev/null.
ChildProcess start_on_terminal(const std::vector<std::string>& argv, const std::string& dir,
                               const std::vector<std::string>& environment, int& terminal_fd);

// Types keys on the terminal (its other side, terminal_fd); exits the measurement with a message
// if it cannot.
void type_keys(int terminal_fd, const std::string& keys);

// Reads and drops what the program draws until the terminal closes; run it on a thread.
void drain_terminal(int terminal_fd);

// Reads what the program draws until text has come (or the terminal closes, or timeout_ms
// passed): the moment it came (monotonic_us), or -1.
std::int64_t wait_for_text(int terminal_fd, const std::string& text, int timeout_ms);

// Waits for the child to end; its exit status, or -1.
int wait_child(ChildProcess& child);

// Sleeps the calling thread for ms milliseconds.
void sleep_ms(int ms);

// CLOCK_MONOTONIC in microseconds.
std::int64_t monotonic_us();

// The path made absolute (the program finds its configuration beside itself through it).
std::string absolute_path(const std::string& path);

// The directory part of a path ("." if none).
std::string directory_of(const std::string& path);

}  // namespace taston::bench
