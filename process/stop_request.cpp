#include "process/stop_request.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <span>

#include "process/signal_wake.h"

namespace taston {

namespace {

// Every signal whose default action ends the process from outside it: each of them must find the
// chip silent and the transmitter unkeyed first.
constexpr int kStopSignals[] = {SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL, SIGPWR};

std::atomic<int> requested_stop{0};
static_assert(std::atomic<int>::is_always_lock_free, "written by signal handlers");
std::atomic<void (*)()> cleanup_at_once{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free, "read by signal handlers");

void on_stop_signal(int signal_number) {
  int none = 0;
  if (requested_stop.compare_exchange_strong(none, signal_number)) {
    notify_signal_wake();
    return;
  }
  // A hang-up comes more than once (from the terminal and from the shell that loses it), and
  // nobody is left to be impatient: the shutdown goes on.
  if (signal_number == SIGHUP) return;
  // Asked again while shutting down: the terminal is put right and the signal does what it
  // always does. It is blocked while its handler runs, so it takes effect on the return.
  const int saved_errno = errno;
  if (void (*cleanup)() = cleanup_at_once.load(); cleanup != nullptr) cleanup();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
  errno = saved_errno;
}

}  // namespace

void install_stop_handlers() {
  open_signal_wake();
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  // No SA_RESTART: a blocking call the signal lands in returns at once with EINTR. The other
  // stop signals wait while one is handled, so two at once count as first and second.
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kStopSignals) sigaddset(&action.sa_mask, signal_number);
  for (int signal_number : kStopSignals) {
    // One ignored from the start stays so: whoever started the program asked it to outlive that
    // signal (nohup's SIGHUP over an ssh link that drops, a background job's SIGINT and SIGQUIT).
    struct sigaction inherited {};
    if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(signal_number, &action, nullptr);
  }

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void set_cleanup_at_once_on_stop(void (*cleanup)()) { cleanup_at_once.store(cleanup); }

std::span<const int> stop_signals() { return kStopSignals; }

int stop_signal() { return requested_stop.load(); }

void clear_stop_request() { requested_stop.store(0); }

}  // namespace taston
