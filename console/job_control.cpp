#include "console/job_control.h"

#include <signal.h>

#include <atomic>
#include <cerrno>

#include "console/terminal_mode.h"
#include "process/resize_request.h"

namespace taston {
namespace {

std::atomic<TerminalStop> stop_taken{TerminalStop::kTaken};
// A continue in the background left the terminal alone: its mode is set once the program is in
// front again.
std::atomic<bool> resume_pending{false};

void on_continue(int) {
  const int saved_errno = errno;
  // Continued in the background (bg) with a terminal stop not taken: setting the terminal's mode
  // from there would stop the program again at once (SIGTTOU), the transmitter keyed. It plays
  // on; the mode comes back once it is in front again (resume_when_in_front).
  if (stop_taken.load() == TerminalStop::kIgnored && TerminalMode::current_in_background()) {
    resume_pending.store(true);
    errno = saved_errno;
    return;
  }
  resume_pending.store(false);
  TerminalMode::resume_current();
  request_redraw();
  errno = saved_errno;
}

void on_terminal_stop(int signal_number) {
  const int saved_errno = errno;
  TerminalMode::suspend_current();
  // Stop for real: the default action, with the signal let through for it; the program goes on
  // from here once continued (and on_continue has run).
  signal(signal_number, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal_number);
  install_job_control_handlers();
  errno = saved_errno;
}

void handle(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = 0;  // the wait it lands in returns, so the redraw comes at once
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

bool resume_when_in_front() {
  // fg sends no SIGCONT to a job that runs: the key wait looks for the terminal instead.
  if (!resume_pending.load()) return true;
  if (TerminalMode::current_in_background()) return false;
  resume_pending.store(false);
  TerminalMode::resume_current();
  request_redraw();
  return true;
}

void install_job_control_handlers(TerminalStop terminal_stop) {
  stop_taken.store(terminal_stop);
  if (terminal_stop == TerminalStop::kTaken) {
    handle(SIGTSTP, on_terminal_stop);
  } else {
    signal(SIGTSTP, SIG_IGN);
  }
  handle(SIGCONT, on_continue);
}

}  // namespace taston
