#include "console/terminal_mode.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "process/stop_request.h"

namespace taston {

namespace {

// In the background, SIGTTOU blocked while the restore bytes go out: a terminal with TOSTOP set
// then takes them instead of stopping the program on its way out. A plain system call each way,
// so signal handlers may use it too.
struct TtouHeld {
  explicit TtouHeld(bool background) : in_background(background) {
    if (!in_background) return;
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &before);
  }
  ~TtouHeld() {
    if (in_background) pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  TtouHeld(const TtouHeld&) = delete;
  TtouHeld& operator=(const TtouHeld&) = delete;
  const bool in_background;
  sigset_t before{};
};

std::atomic<TerminalMode*> current_mode{nullptr};

}  // namespace

TerminalMode::TerminalMode(int input_fd, int output_fd, const TerminalCaps& caps)
    : input_fd_(input_fd),
      writer_fd_(output_fd),
      restore_bytes_(caps.keypad_off + caps.reset_attributes + caps.show_cursor),
      drawing_(output_fd >= 0 && isatty(output_fd)),
      keypad_on_(caps.keypad_on) {
  if (tcgetattr(input_fd_, &saved_) == 0) {
    raw_ = saved_;
    // No echo, no line editing, no flow control and no CR/NL translation of the keys; signals
    // from keys stay, so Ctrl-C ends the program. Ctrl-Z would stop it with the terminal still
    // raw, so it is an ordinary key here, as on the PC.
    raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    raw_.c_lflag |= ISIG;
    raw_.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw_.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw_.c_cc[VMIN] = 1;
    raw_.c_cc[VTIME] = 0;
    raw_set_ = tcsetattr(input_fd_, TCSANOW, &raw_) == 0;
  }
  // A picture drawn on a terminal whose keys do not come to the program still leaves the cursor
  // and the colours to be put back.
  if (!raw_set_ && !drawing_) return;
  if (drawing_) open_writer(output_fd);
  active_.store(true);
  set_cleanup_at_once_on_stop(&TerminalMode::restore_current_at_once);
  previous_ = current_mode.exchange(this);
  if (drawing_) {
    OutputDeadline deadline;
    write_within(writer_fd_, keypad_on_, deadline);
  }
}

void TerminalMode::open_writer(int output_fd) {
  if (const int fd = reopen_without_blocking(output_fd); fd >= 0) {
    writer_fd_ = fd;
    own_writer_fd_ = true;
    return;
  }
  // The terminal is not ours to open (another user's, after su): the shell's description, then,
  // non-blocking while the program has the terminal.
  const int flags = fcntl(output_fd, F_GETFL);
  if (flags >= 0 && fcntl(output_fd, F_SETFL, flags | O_NONBLOCK) == 0) shared_flags_ = flags;
}

void TerminalMode::output_flags_back() const {
  if (shared_flags_ >= 0) fcntl(writer_fd_, F_SETFL, shared_flags_);
}

TerminalMode::~TerminalMode() {
  restore();
  // Unhook this one; a newer mode, if any, stays in front.
  TerminalMode* self = this;
  current_mode.compare_exchange_strong(self, previous_);
  if (own_writer_fd_) close(writer_fd_);
}

void TerminalMode::restore(OutputDeadline& deadline) {
  if (!active_.exchange(false)) return;
  // A continue handled on another thread meanwhile may still be setting the program's mode.
  while (resuming_.load() != 0) sched_yield();
  // Ended in the background: the terminal's settings are the shell's by now, and setting them
  // from there would stop the program on its way out (SIGTTOU). The cursor, keypad and colours
  // are still put back (a stop the program could not see, SIGSTOP, left them as it had them).
  const TtouHeld held(terminal_taken());
  // TCSANOW: the output settings are the terminal's own throughout, so nothing need wait for the
  // picture to drain; typed-ahead keys stay.
  while (!held.in_background && raw_set_ && tcsetattr(input_fd_, TCSANOW, &saved_) != 0 &&
         errno == EINTR) {
  }
  if (drawing_) write_within(writer_fd_, restore_bytes_, deadline);
  output_flags_back();
  restored_.store(true);
}

bool TerminalMode::terminal_taken() const {
  const pid_t foreground = tcgetpgrp(raw_set_ ? input_fd_ : writer_fd_);
  return foreground > 0 && foreground != getpgrp();
}

void TerminalMode::put_back_at_once() const {
  const TtouHeld held(terminal_taken());
  if (!held.in_background && raw_set_) tcsetattr(input_fd_, TCSANOW, &saved_);
  if (drawing_) {
    OutputDeadline deadline(OutputDeadline::kAfterStopMs);
    write_within(writer_fd_, restore_bytes_, deadline);
  }
  output_flags_back();
}

void TerminalMode::suspend_current() {
  TerminalMode* mode = current_mode.load();
  if (mode == nullptr || !mode->active_.load()) return;
  mode->put_back_at_once();
}

void TerminalMode::resume_current() {
  TerminalMode* mode = current_mode.load();
  if (mode == nullptr) return;
  // Counted before active_ is read: a restore that begins now waits until this has ended.
  mode->resuming_.fetch_add(1);
  if (mode->active_.load()) {
    if (mode->raw_set_) tcsetattr(mode->input_fd_, TCSANOW, &mode->raw_);
    if (mode->shared_flags_ >= 0) {
      fcntl(mode->writer_fd_, F_SETFL, mode->shared_flags_ | O_NONBLOCK);
    }
    if (mode->drawing_) {
      OutputDeadline deadline(OutputDeadline::kAfterStopMs);
      write_within(mode->writer_fd_, mode->keypad_on_, deadline);
    }
  }
  mode->resuming_.fetch_sub(1);
}

bool TerminalMode::current_in_background() {
  const TerminalMode* mode = current_mode.load();
  if (mode == nullptr || !mode->raw_set_) return false;
  const pid_t foreground = tcgetpgrp(mode->input_fd_);
  return foreground > 0 && foreground != getpgrp();
}

void TerminalMode::restore_current() {
  TerminalMode* mode = current_mode.load();
  if (mode != nullptr) mode->restore();
}

void TerminalMode::restore_current_at_once() {
  TerminalMode* mode = current_mode.load();
  // Only an active mode is current.
  if (mode == nullptr || mode->restored_.load()) return;
  mode->active_.store(false);
  mode->put_back_at_once();
  mode->restored_.store(true);
}

}  // namespace taston
