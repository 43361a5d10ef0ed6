#pragma once

#include <span>

namespace taston {

// Thrown where the program waits (Console::getch, Console::delay) once a stop signal has come:
// it unwinds the flow to the place that keys the chip off.
struct StopRequested {
  int signal_number = 0;
};

// SIGTERM, SIGHUP, SIGINT, SIGQUIT and the other signals that would end the program from outside
// (SIGUSR1, SIGALRM, SIGXFSZ, ...: stop_signals()) ask it to stop. The handler only records the
// signal and wakes the wait in progress; the program then keys the chip off, finishes its
// recording, restores the terminal and ends with 128 + the signal. A second stop signal while it
// does so runs the cleanup set by set_cleanup_at_once_on_stop (the terminal's restore) and ends
// the program at once, by that signal; a SIGHUP never does (a closed terminal sends more than
// one). A signal the program was started with ignored (nohup's SIGHUP) stays ignored.
// SIGPIPE is ignored: a closed output then fails its writes instead of ending the program before
// the chip is silent.
void install_stop_handlers();

// The signals install_stop_handlers takes as stop signals.
std::span<const int> stop_signals();

// What a second stop signal runs before it ends the program. It runs in a signal handler, so it
// may only do what one may. The terminal sets it up when it leaves the terminal's normal mode.
void set_cleanup_at_once_on_stop(void (*cleanup)());

// The first stop signal received, or 0.
int stop_signal();

// Forgets a recorded stop, so that a test can ask for another.
void clear_stop_request();

}  // namespace taston
