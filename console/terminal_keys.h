#pragma once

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

  TerminalKeys(int fd, KeyDecoder decoder, int escape_timeout_ms = kEscapeTimeoutMs);

  int read_key(bool& blocked) override;

 private:
  enum class Ready { kData, kTimeout, kEnd, kSignal };
  Ready wait(int timeout_ms);
  void wait_for_signal(int timeout_ms);
  void read_available();

  int fd_;
  KeyDecoder decoder_;
  int escape_timeout_ms_;
  bool ended_ = false;
};

}  // namespace taston
