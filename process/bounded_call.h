#pragma once

#include <chrono>
#include <functional>

namespace taston {

// A library call that may never return (a sound server that does not answer), run so that the
// program waits for it only so long and no longer than until a stop signal.
enum class BoundedCallEnd {
  kReturned,
  kTimedOut,  // the limit passed first
  kStopped,   // a stop signal came first (stop_signal() says which)
};

// Which stop signals end the wait early.
enum class StopsHeeded {
  kAny,    // also one that came before the call
  kLater,  // only one that comes during it: a clean-up the program runs after a stop
};

// What a long wait tells: once the call has taken `after` without returning, `meanwhile` runs on
// the waiting thread (it may say what is awaited), and the wait goes on.
struct WaitNotice {
  std::chrono::milliseconds after;
  std::function<void()> meanwhile;
};

// Runs work on a thread of its own and waits for it at most limit, woken at once by a stop signal
// (through the signal wake pipe). A call that has not returned by then is left running: work must
// own or share everything it touches, since the caller may be gone when it returns.
BoundedCallEnd call_within(std::function<void()> work, std::chrono::milliseconds limit,
                           StopsHeeded stops = StopsHeeded::kAny,
                           const WaitNotice* notice = nullptr);

// Whether a call was left running. The process must then end with _exit: what exit() runs (the
// libraries' destructors and atexit handlers) may wait for what that thread holds.
bool call_left_running();

}  // namespace taston
