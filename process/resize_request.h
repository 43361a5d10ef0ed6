#pragma once

namespace taston {

// SIGWINCH: the terminal has a new size. The handler marks it and wakes the wait in progress, so
// the screen is drawn again at the new size even while the program waits for a key.
void install_resize_handler();

// The same from a signal handler that knows the picture on the terminal is lost (the program was
// stopped and continued): the whole screen is drawn again. Async-signal-safe.
void request_redraw();

// True once after the terminal changed its size (several changes in a row may come as one).
bool take_resize_request();

}  // namespace taston
