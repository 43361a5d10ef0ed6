#pragma once

#include <chrono>

#include "console/key_decoder.h"
#include "console/key_source.h"

namespace taston {

// Keys from a terminal (in the raw mode of TerminalMode), decoded to PC key codes. Keys typed
// while the program is busy are taken in at its waits (take_typed_ahead) into the PC's keyboard
// buffer: at most 15 wait, in order, the rest are dropped, and ESC goes ahead of them. When the
// terminal hangs up or input ends, every read gives ESC. A signal during a wait, or kTickMs without
// a key, gives kInterrupted; a key sequence begun before it is kept.
class TerminalKeys final : public KeySource {
 public:
  // How long the rest of an escape sequence may take before a lone ESC counts as the ESC key.
  static constexpr int kEscapeTimeoutMs = 100;
  // A terminal's reply (a control string) is written at once, but over a slow link it may come
  // in parts: a part lost on the way comes again after the link's retransmission time, at least
  // 200 ms and a round trip, so a second may pass between two of them before it counts as cut
  // off. However it comes, a reply is swallowed for 5 s at the most (a clipboard reply of the
  // decoder's most bytes on a 2 Mbit/s link): the keys typed after a string that never ends are
  // keys again then.
  static constexpr int kControlStringGapMs = 1000;
  static constexpr int kControlStringLimitMs = 5000;

  TerminalKeys(int fd, KeyDecoder decoder, int escape_timeout_ms = kEscapeTimeoutMs,
               int string_gap_ms = kControlStringGapMs,
               int string_limit_ms = kControlStringLimitMs);

  int read_key(bool& blocked) override;
  int take_typed_ahead() override;

 private:
  enum class Ready { kData, kTimeout, kEnd, kSignal };
  Ready wait(int timeout_ms);
  void wait_for_signal(int timeout_ms);
  void read_available();
  // How long to wait for the rest of a sequence or string; 0 when its time is up.
  int rest_wait_ms() const;
  // What the decoder has made of the bytes read, into the keyboard buffer: typed ahead while
  // the program was busy, or read while it waited for a key.
  void buffer_decoded(bool typed_ahead);
  // The program's process group is the terminal's foreground one (or the keys are no terminal's).
  bool in_foreground() const;
  bool input_ready() const;

  int fd_;
  KeyDecoder decoder_;
  int escape_timeout_ms_;
  int string_gap_ms_;
  int string_limit_ms_;
  // When the control string being read began, and when the last bytes came.
  std::chrono::steady_clock::time_point string_began_;
  std::chrono::steady_clock::time_point last_read_;
  bool string_timed_ = false;
  KeyboardBuffer buffer_;
  int dropped_ = 0;  // keys that found the buffer full, not yet told
  bool ended_ = false;
};

}  // namespace taston
