#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/charset.h"
#include "console/pc_keys.h"

namespace taston {

// The bytes a terminal sends for one key, and what the PC gives for it: 0 and the scan code for a
// key without a character, or the character itself (the numeric keypad's keys, NumLock on).
struct KeySequence {
  std::string bytes;
  std::uint8_t scan_code = 0;
  std::uint8_t character = 0;  // not 0: the key gives this code alone
};

// The sequences of the common terminals in both cursor-key modes (CSI and SS3) and of the keypad
// in application mode, beside what the terminal's own description says.
std::vector<KeySequence> common_key_sequences();

// Turns the bytes a terminal sends into PC key codes: characters (UTF-8, or the terminal's own
// character set) to their code page 437 byte (dropped when the code page has none), Enter to
// kEnterKey, Backspace to kBackspaceKey, and the function, cursor and editing keys to
// kExtendedKey and their scan code, the keypad's application sequences to the characters its
// keys give with NumLock on (digits, + - * / . and Enter). An escape sequence it does not know is
// dropped whole. A lone ESC looks like the start of a sequence, so it becomes kEscKey only when
// the caller reports that the rest did not come in time.
class KeyDecoder {
 public:
  // The terminal's own sequences come first: where they clash with the common ones, they win.
  // Sequences that do not begin with ESC are left out. Characters come in `charset`.
  explicit KeyDecoder(const std::vector<KeySequence>& terminal_sequences = {},
                      const Charset& charset = Charset());

  void feed(std::uint8_t byte);
  // An escape sequence has begun and is not complete.
  bool waiting() const { return !escape_.empty(); }
  // Nothing more came in time: a lone ESC is the ESC key, any other unfinished sequence is dropped.
  void timeout();

  bool has_key() const { return !keys_.empty(); }
  int take_key();

 private:
  void feed_plain(std::uint8_t byte);
  void feed_escape(std::uint8_t byte);
  void finish_utf8();
  void feed_typed(std::uint8_t byte);
  void push_special(std::uint8_t scan_code);

  std::map<std::string, KeySequence> sequences_;
  std::string escape_;  // the escape sequence so far, ESC included
  char32_t utf8_code_point_ = 0;
  char32_t utf8_minimum_ = 0;  // smaller values were encoded too long and are refused
  int utf8_remaining_ = 0;
  std::optional<TypedDecoder> typed_;  // a set other than UTF-8
  std::string typed_bytes_;            // its character so far
  std::deque<int> keys_;
};

}  // namespace taston
