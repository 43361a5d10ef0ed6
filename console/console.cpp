#include "console/console.h"

#include <cstdarg>
#include <string>

#include "process/resize_request.h"
#include "process/stop_request.h"

namespace taston {

namespace {

// Formats like vsnprintf, keeping every byte: "%c" of 0 is a real character, so the text is
// measured by the returned length, not by its NUL.
std::string format_bytes(const char* format, va_list args) {
  char small[256];
  va_list retry;
  va_copy(retry, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  if (length < 0) {
    va_end(retry);
    return text;
  }
  if (static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(length));
  } else {
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, retry);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(retry);
  return text;
}

}  // namespace

Console::Console(Screen& screen, KeySource& keys, TimeLine& time, Display* display,
                 std::FILE* redirected_stdout, const Charset* redirected_charset)
    : screen_(screen),
      keys_(keys),
      time_(time),
      display_(display),
      redirected_stdout_(redirected_stdout),
      redirected_charset_(redirected_charset) {}

void Console::window(int left, int top, int right, int bottom) {
  screen_.window(left, top, right, bottom);
}

void Console::clrscr() { screen_.clrscr(); }

void Console::textcolor(int colour) { screen_.textcolor(colour); }

void Console::textbackground(int colour) { screen_.textbackground(colour); }

void Console::cprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_bytes(format, args);
  va_end(args);
  for (char byte : text) screen_.put(static_cast<std::uint8_t>(byte));
}

void Console::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_bytes(format, args);
  va_end(args);
  if (redirected_stdout_ != nullptr) {
    // Redirected output is the program's own text; the CR before LF belongs to the screen.
    if (redirected_charset_ != nullptr) text = redirected_charset_->text(text);
    std::fwrite(text.data(), 1, text.size(), redirected_stdout_);
    return;
  }
  for (char byte : text) {
    if (byte == '\n') screen_.put_tty('\r');
    screen_.put_tty(static_cast<std::uint8_t>(byte));
  }
}

void Console::_setcursortype(int shape) { screen_.set_cursor_visible(shape != 0); }

int Console::getch() {
  // What a pipe's reader is to see while the program waits for a key: a few lines, printed
  // only at the start, so the pipe never fills.
  if (redirected_stdout_ != nullptr) std::fflush(redirected_stdout_);
  for (;;) {
    present();
    throw_if_stop_requested();
    bool blocked = false;
    const int code = keys_.read_key(blocked);
    take_typed_ahead();
    if (blocked) time_.resync();
    time_.align_to_chip_samples();
    if (code != KeySource::kInterrupted) return code & 0xFF;
  }
}

void Console::delay(std::uint16_t ms) {
  take_typed_ahead();
  present();
  throw_if_stop_requested();
  time_.begin_delay(ms);
  while (!time_.wait_for_line()) {
    if (stop_pending()) {
      time_.end_delay_now();
      throw_if_stop_requested();
    }
    present();  // a new terminal size is drawn at once, even in the middle of a long wait
  }
}

// The keyboard beeps for each key that found its buffer full.
void Console::take_typed_ahead() {
  for (int dropped = keys_.take_typed_ahead(); dropped > 0; --dropped) screen_.ring_bell();
}

bool Console::stop_pending() const { return !stop_thrown_ && stop_signal() != 0; }

void Console::throw_if_stop_requested() {
  if (!stop_pending()) return;
  stop_thrown_ = true;
  throw StopRequested{stop_signal()};
}

void Console::present() {
  if (display_ == nullptr) return;
  if (take_resize_request()) {
    display_->terminal_resized();
    // Narrow or wide by the new size, as at the start.
    if (const int columns = display_->columns(); columns > 0) screen_.set_columns(columns);
    presented_ = false;
  }
  std::uint64_t changes = screen_.change_count();
  if (presented_ && changes == presented_change_count_ && display_->up_to_date()) return;
  display_->present(screen_);
  presented_ = true;
  presented_change_count_ = changes;
}

}  // namespace taston
