#pragma once

namespace taston {

// A pipe that signal handlers write a byte to. Every wait of the program (for a key, for the
// clock) watches its read end, so a signal wakes the wait even when it was handled on another
// thread (the sound device's) or came just before the wait began.

// Opens the pipe once; later calls do nothing. False when it cannot be opened.
bool open_signal_wake();
// The read end, or -1 before open_signal_wake (poll skips a negative descriptor).
int signal_wake_fd();
// Makes the read end readable. Only write(): a signal handler may call it.
void notify_signal_wake();
// Empties the pipe after a wait has woken; the waker's flags say what happened.
void drain_signal_wake();

}  // namespace taston
