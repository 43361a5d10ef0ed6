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
// the caller reports that the rest did not come in time. A control string (DCS, OSC, APC, PM or
// SOS: what a terminal replies to a query) is swallowed whole up to its ST or BEL, the C1 forms
// of the introducers and of ST (a character U+0080-U+009F in the reader's set) included.
class KeyDecoder {
 public:
  // The terminal's own sequences come first: where they clash with the common ones, they win.
  // Sequences that do not begin with ESC are left out. Characters come in `charset`.
  explicit KeyDecoder(const std::vector<KeySequence>& terminal_sequences = {},
                      const Charset& charset = Charset());

  // Past this many bytes (its terminator included) a control string is dropped and the bytes
  // after it are keys again.
  static constexpr std::size_t kMaxControlStringBytes = std::size_t{1} << 20;

  void feed(std::uint8_t byte);
  // An escape sequence or a control string has begun and is not complete.
  bool waiting() const { return !escape_.empty() || string_ != StringPart::kNone; }
  // Inside a control string's text, which may come more slowly than a key's sequence (it is
  // longer, and may come over a slow link in several parts). Not yet right after its
  // introducer: ESC P alone is Alt+Shift+P, and an ESC inside may be the ESC key.
  bool in_control_string() const {
    return string_bytes_ > 0 && (string_ == StringPart::kText || string_ == StringPart::kC2);
  }
  // Nothing more came in time: a lone ESC is the ESC key (one that cut a control string short as
  // well), any other unfinished sequence or string is dropped.
  void timeout();

  bool has_key() const { return !keys_.empty(); }
  int take_key();

 private:
  void feed_plain(std::uint8_t byte);
  void feed_escape(std::uint8_t byte);
  void finish_utf8();
  void feed_typed(std::uint8_t byte);
  void push_special(std::uint8_t scan_code);
  void feed_c1(char32_t code_point);
  void feed_string(std::uint8_t byte);

  // Where a control string stands: in its text, after an ESC in it (ST, or a sequence that cuts
  // it short), after a UTF-8 C2 byte in it (the C1 ST is C2 9C).
  enum class StringPart { kNone, kText, kEsc, kC2 };
  std::map<std::string, KeySequence> sequences_;
  std::string escape_;  // the escape sequence so far, ESC included
  StringPart string_ = StringPart::kNone;
  std::size_t string_bytes_ = 0;  // the control string's bytes so far, its introducer left out
  char32_t utf8_code_point_ = 0;
  char32_t utf8_minimum_ = 0;  // smaller values were encoded too long and are refused
  int utf8_remaining_ = 0;
  std::optional<TypedDecoder> typed_;  // a set other than UTF-8
  std::string typed_bytes_;            // its character so far
  std::deque<int> keys_;
};

}  // namespace taston
