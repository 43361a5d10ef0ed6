#include "process/resize_request.h"

#include <atomic>
#include <csignal>

#include "process/signal_wake.h"

namespace taston {

namespace {

std::atomic<bool> resize_pending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "written by a signal handler");

void on_resize(int) { request_redraw(); }

}  // namespace

void request_redraw() {
  resize_pending.store(true);
  notify_signal_wake();
}

void install_resize_handler() {
  open_signal_wake();
  struct sigaction action {};
  action.sa_handler = on_resize;
  action.sa_flags = 0;  // a wait it lands in returns, so the redraw comes at once
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, nullptr);
}

bool take_resize_request() { return resize_pending.exchange(false); }

}  // namespace taston
