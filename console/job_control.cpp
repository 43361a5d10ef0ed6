#include "console/job_control.h"

#include <signal.h>

#include <cerrno>

#include "console/terminal_mode.h"
#include "time/resize_request.h"

namespace taston {
namespace {

void on_continue(int) {
  const int saved_errno = errno;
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

void install_job_control_handlers(TerminalStop terminal_stop) {
  if (terminal_stop == TerminalStop::kTaken) {
    handle(SIGTSTP, on_terminal_stop);
  } else {
    signal(SIGTSTP, SIG_IGN);
  }
  handle(SIGCONT, on_continue);
}

}  // namespace taston
