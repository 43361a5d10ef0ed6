#include "console/terminal_mode.h"

#include <unistd.h>

#include <cerrno>

#include "time/stop_request.h"

namespace taston {

namespace {

std::atomic<TerminalMode*> current_mode{nullptr};

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

TerminalMode::TerminalMode(int input_fd, int output_fd, const TerminalCaps& caps)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      restore_bytes_(caps.keypad_off + caps.reset_attributes + caps.show_cursor) {
  if (tcgetattr(input_fd_, &saved_) != 0) return;
  termios raw = saved_;
  // No echo, no line editing, no flow control and no CR/NL translation of the keys; signals
  // from keys stay, so Ctrl-C ends the program. Ctrl-Z would stop it with the terminal still
  // raw, so it is an ordinary key here, as on the PC.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(input_fd_, TCSANOW, &raw) != 0) return;
  active_.store(true);
  set_cleanup_at_once_on_stop(&TerminalMode::restore_current_at_once);
  previous_ = current_mode.exchange(this);
  write_all(output_fd_, caps.keypad_on.data(), caps.keypad_on.size());
}

TerminalMode::~TerminalMode() {
  restore();
  // Unhook this one; a newer mode, if any, stays in front.
  TerminalMode* self = this;
  current_mode.compare_exchange_strong(self, previous_);
}

void TerminalMode::restore() {
  if (!active_.exchange(false)) return;
  // TCSADRAIN: the picture written so far reaches the terminal first; typed-ahead keys stay.
  // A signal may cut the drain short; a terminal that has gone fails at once.
  while (tcsetattr(input_fd_, TCSADRAIN, &saved_) != 0 && errno == EINTR) {
  }
  write_all(output_fd_, restore_bytes_.data(), restore_bytes_.size());
  restored_.store(true);
}

void TerminalMode::restore_current() {
  TerminalMode* mode = current_mode.load();
  if (mode != nullptr) mode->restore();
}

void TerminalMode::restore_current_at_once() {
  TerminalMode* mode = current_mode.load();
  // Only a mode that entered raw mode is current.
  if (mode == nullptr || mode->restored_.load()) return;
  mode->active_.store(false);
  tcsetattr(mode->input_fd_, TCSANOW, &mode->saved_);
  write_all(mode->output_fd_, mode->restore_bytes_.data(), mode->restore_bytes_.size());
  mode->restored_.store(true);
}

}  // namespace taston
