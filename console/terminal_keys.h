#pragma once

#include <chrono>

#include "console/key_decoder.h"
#include "console/key_source.h"

namespace taston {

// Keys from a terminal (in the raw mode of TerminalMode), decoded to PC key codes. Keys typed
// while the program is busy wait in the terminal and come in order. When the terminal hangs up
// or input ends, every read gives ESC. A signal during a wait, or kTickMs without a key, gives
// kInterrupted; a key sequence begun before it is kept.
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

 private:
  enum class Ready { kData, kTimeout, kEnd, kSignal };
  Ready wait(int timeout_ms);
  void wait_for_signal(int timeout_ms);
  void read_available();
  // How long to wait for the rest of a sequence or string; 0 when its time is up.
  int rest_wait_ms() const;

  int fd_;
  KeyDecoder decoder_;
  int escape_timeout_ms_;
  int string_gap_ms_;
  int string_limit_ms_;
  // When the control string being read began, and when its last part came.
  std::chrono::steady_clock::time_point string_began_;
  std::chrono::steady_clock::time_point string_last_part_;
  bool string_timed_ = false;
  bool ended_ = false;
};

}  // namespace taston
