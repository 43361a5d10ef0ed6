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
  active_.store(true);
  set_cleanup_at_once_on_stop(&TerminalMode::restore_current_at_once);
  previous_ = current_mode.exchange(this);
  if (drawing_) write_all(output_fd_, keypad_on_.data(), keypad_on_.size());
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
  while (raw_set_ && tcsetattr(input_fd_, TCSADRAIN, &saved_) != 0 && errno == EINTR) {
  }
  if (drawing_) write_all(output_fd_, restore_bytes_.data(), restore_bytes_.size());
  restored_.store(true);
}

void TerminalMode::put_back_at_once() const {
  if (raw_set_) tcsetattr(input_fd_, TCSANOW, &saved_);
  if (drawing_) write_all(output_fd_, restore_bytes_.data(), restore_bytes_.size());
}

void TerminalMode::suspend_current() {
  TerminalMode* mode = current_mode.load();
  if (mode == nullptr || !mode->active_.load()) return;
  mode->put_back_at_once();
}

void TerminalMode::resume_current() {
  TerminalMode* mode = current_mode.load();
  if (mode == nullptr || !mode->active_.load()) return;
  if (mode->raw_set_) tcsetattr(mode->input_fd_, TCSANOW, &mode->raw_);
  if (mode->drawing_) write_all(mode->output_fd_, mode->keypad_on_.data(), mode->keypad_on_.size());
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
