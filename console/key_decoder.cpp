#include "console/key_decoder.h"

#include "console/cp437.h"

namespace taston {

namespace {

// What the terminal sends for ESC, and begins its sequences with.
constexpr std::uint8_t kEscByte = 0x1B;
constexpr std::size_t kMaxEscapeBytes = 32;    // longer is line noise, not a key
constexpr std::size_t kMaxCharacterBytes = 8;  // no character set takes more for one

bool is_final_byte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool is_printable_ascii(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }
// What follows ESC to begin a control string: DCS, SOS, OSC, PM, APC.
bool begins_control_string(std::uint8_t byte) {
  return byte == 'P' || byte == 'X' || byte == ']' || byte == '^' || byte == '_';
}
constexpr std::uint8_t kBelByte = 0x07;
constexpr std::uint8_t kStringTerminator = '\\';  // ESC \ is ST
constexpr std::uint8_t kC1StringTerminator = 0x9C;
constexpr std::uint8_t kUtf8C1Lead = 0xC2;  // U+0080-U+00BF: the C1 controls among them

}  // namespace

std::vector<KeySequence> common_key_sequences() {
  std::vector<KeySequence> sequences = {
      // Cursor keys in normal (CSI) and application (SS3) mode, Home and End likewise.
      {"\x1b[A", scan::kUp},
      {"\x1bOA", scan::kUp},
      {"\x1b[B", scan::kDown},
      {"\x1bOB", scan::kDown},
      {"\x1b[C", scan::kRight},
      {"\x1bOC", scan::kRight},
      {"\x1b[D", scan::kLeft},
      {"\x1bOD", scan::kLeft},
      {"\x1b[H", scan::kHome},
      {"\x1bOH", scan::kHome},
      {"\x1b[F", scan::kEnd},
      {"\x1bOF", scan::kEnd},
      // The editing block as the VT220 numbers it; 7 and 8 are rxvt's Home and End.
      {"\x1b[1~", scan::kHome},
      {"\x1b[2~", scan::kInsert},
      {"\x1b[3~", scan::kDelete},
      {"\x1b[4~", scan::kEnd},
      {"\x1b[5~", scan::kPageUp},
      {"\x1b[6~", scan::kPageDown},
      {"\x1b[7~", scan::kHome},
      {"\x1b[8~", scan::kEnd},
      // F1-F4 as xterm sends them, and as the Linux console does.
      {"\x1bOP", scan::kF1},
      {"\x1bOQ", scan::kF1 + 1},
      {"\x1bOR", scan::kF1 + 2},
      {"\x1bOS", scan::kF1 + 3},
      {"\x1b[[A", scan::kF1},
      {"\x1b[[B", scan::kF1 + 1},
      {"\x1b[[C", scan::kF1 + 2},
      {"\x1b[[D", scan::kF1 + 3},
      {"\x1b[[E", scan::kF1 + 4},
      // F1-F12 in the VT220 numbering, which skips 16 and 22.
      {"\x1b[11~", scan::kF1},
      {"\x1b[12~", scan::kF1 + 1},
      {"\x1b[13~", scan::kF1 + 2},
      {"\x1b[14~", scan::kF1 + 3},
      {"\x1b[15~", scan::kF1 + 4},
      {"\x1b[17~", scan::kF1 + 5},
      {"\x1b[18~", scan::kF1 + 6},
      {"\x1b[19~", scan::kF1 + 7},
      {"\x1b[20~", scan::kF1 + 8},
      {"\x1b[21~", scan::kF10},
      {"\x1b[23~", scan::kF11},
      {"\x1b[24~", scan::kF12},
      // The keypad in application mode (VT100 and xterm): with NumLock on, the PC gives the
      // characters on its keys. The VT's comma key is where some keyboards have their own.
      {"\x1bOp", 0, '0'},
      {"\x1bOq", 0, '1'},
      {"\x1bOr", 0, '2'},
      {"\x1bOs", 0, '3'},
      {"\x1bOt", 0, '4'},
      {"\x1bOu", 0, '5'},
      {"\x1bOv", 0, '6'},
      {"\x1bOw", 0, '7'},
      {"\x1bOx", 0, '8'},
      {"\x1bOy", 0, '9'},
      {"\x1bOk", 0, '+'},
      {"\x1bOm", 0, '-'},
      {"\x1bOj", 0, '*'},
      {"\x1bOo", 0, '/'},
      {"\x1bOn", 0, '.'},
      {"\x1bOl", 0, ','},
      {"\x1bOX", 0, '='},
      {"\x1bOM", 0, kEnterKey},
  };
  return sequences;
}

KeyDecoder::KeyDecoder(const std::vector<KeySequence>& terminal_sequences, const Charset& charset)
    : typed_(charset.typed()) {
  // emplace keeps the first mapping of a byte string, so the terminal's own come first.
  for (const auto& list : {terminal_sequences, common_key_sequences()}) {
    for (const KeySequence& sequence : list) {
      if (sequence.bytes.size() >= 2 && static_cast<std::uint8_t>(sequence.bytes[0]) == kEscByte) {
        sequences_.emplace(sequence.bytes, sequence);
      }
    }
  }
}

void KeyDecoder::feed(std::uint8_t byte) {
  if (string_ != StringPart::kNone) {
    feed_string(byte);
    return;
  }
  if (!escape_.empty()) {
    feed_escape(byte);
    return;
  }
  if (typed_ && (byte >= 0x80 || !typed_bytes_.empty())) {
    feed_typed(byte);
    return;
  }
  if (utf8_remaining_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      utf8_code_point_ = (utf8_code_point_ << 6) | (byte & 0x3F);
      if (--utf8_remaining_ == 0) finish_utf8();
      return;
    }
    utf8_remaining_ = 0;  // a broken character is dropped; this byte starts afresh
  }
  feed_plain(byte);
}

void KeyDecoder::timeout() {
  if (escape_.size() == 1 || string_ == StringPart::kEsc) keys_.push_back(kEscKey);
  escape_.clear();
  string_ = StringPart::kNone;
}

int KeyDecoder::take_key() {
  int code = keys_.front();
  keys_.pop_front();
  return code;
}

void KeyDecoder::feed_plain(std::uint8_t byte) {
  if (byte == kEscByte) {
    escape_.assign(1, static_cast<char>(kEscByte));
  } else if (byte == '\r' || byte == '\n') {
    keys_.push_back(kEnterKey);
  } else if (byte == 0x7F || byte == 0x08) {
    keys_.push_back(kBackspaceKey);
  } else if (byte == 0x00) {
    push_special(scan::kCtrlAt);  // a lone 0 would take the next key as its second code
  } else if (byte < 0x80) {
    keys_.push_back(byte);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    utf8_code_point_ = byte & 0x1F;
    utf8_minimum_ = 0x80;
    utf8_remaining_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8_code_point_ = byte & 0x0F;
    utf8_minimum_ = 0x800;
    utf8_remaining_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8_code_point_ = byte & 0x07;
    utf8_minimum_ = 0x10000;
    utf8_remaining_ = 3;
  }
  // Anything else cannot begin a UTF-8 character and is dropped.
}

void KeyDecoder::finish_utf8() {
  char32_t code_point = utf8_code_point_;
  if (code_point < utf8_minimum_ || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return;
  }
  if (code_point >= 0x80 && code_point <= 0x9F) {
    feed_c1(code_point);
    return;
  }
  int code = cp437_from_unicode(code_point);
  if (code >= 0) keys_.push_back(code);
}

void KeyDecoder::feed_c1(char32_t code_point) {
  // A C1 control is ESC and the character 40h below it (9Bh CSI is ESC [, 90h DCS is ESC P).
  escape_.assign(1, static_cast<char>(kEscByte));
  feed_escape(static_cast<std::uint8_t>(code_point - 0x40));
}

void KeyDecoder::feed_string(std::uint8_t byte) {
  switch (string_) {
    case StringPart::kEsc:
      string_ = StringPart::kNone;
      // ESC \ ends the string; ESC and anything else cut it short and begin a sequence of their
      // own.
      if (byte != kStringTerminator) {
        escape_.assign(1, static_cast<char>(kEscByte));
        feed_escape(byte);
      }
      return;
    case StringPart::kC2:
      if (byte == kC1StringTerminator) {
        string_ = StringPart::kNone;
        return;
      }
      string_ = StringPart::kText;
      break;
    case StringPart::kText:
    case StringPart::kNone:
      break;
  }
  if (string_bytes_ == kMaxControlStringBytes) {
    // Line noise, or a reply cut off: what comes now is keys again.
    string_ = StringPart::kNone;
    feed(byte);
    return;
  }
  ++string_bytes_;
  if (byte == kBelByte) {
    string_ = StringPart::kNone;
  } else if (byte == kEscByte) {
    string_ = StringPart::kEsc;
  } else if (typed_ ? byte == kC1StringTerminator : byte == kUtf8C1Lead) {
    // A set of its own reads ST as the byte 9Ch (the 8-bit sets that have C1 controls); UTF-8
    // as its two bytes.
    string_ = typed_ ? StringPart::kNone : StringPart::kC2;
  }
}

void KeyDecoder::feed_typed(std::uint8_t byte) {
  const bool first = typed_bytes_.empty();
  typed_bytes_.push_back(static_cast<char>(byte));
  char32_t code_point = 0;
  switch (typed_->decode(typed_bytes_, code_point)) {
    case TypedDecoder::Step::kMore:
      if (typed_bytes_.size() >= kMaxCharacterBytes) typed_bytes_.clear();
      return;
    case TypedDecoder::Step::kCharacter:
      typed_bytes_.clear();
      if (code_point >= 0x80 && code_point <= 0x9F) {
        feed_c1(code_point);
        return;
      }
      if (const int code = cp437_from_unicode(code_point); code >= 0) keys_.push_back(code);
      return;
    case TypedDecoder::Step::kInvalid:
      // A broken character is dropped; the byte that broke it starts afresh.
      typed_bytes_.clear();
      if (!first) feed(byte);
      return;
  }
}

void KeyDecoder::push_special(std::uint8_t scan_code) {
  keys_.push_back(kExtendedKey);
  keys_.push_back(scan_code);
}

void KeyDecoder::feed_escape(std::uint8_t byte) {
  escape_.push_back(static_cast<char>(byte));

  auto known = sequences_.lower_bound(escape_);
  if (known != sequences_.end() && known->first == escape_) {
    if (known->second.character != 0) {
      keys_.push_back(known->second.character);
    } else {
      push_special(known->second.scan_code);
    }
    escape_.clear();
    return;
  }
  if (known != sequences_.end() && known->first.starts_with(escape_)) return;  // more to come

  // Not a key of ours. Follow the shape of escape sequences to drop this one whole.
  if (escape_.size() == 2) {
    if (begins_control_string(byte)) {
      escape_.clear();
      string_ = StringPart::kText;
      string_bytes_ = 0;
    } else if (byte == kEscByte) {
      keys_.push_back(kEscKey);  // the first ESC stood alone; the second may begin a sequence
      escape_.resize(1);
    } else if (!is_printable_ascii(byte)) {
      keys_.push_back(kEscKey);  // ESC, then a key of its own such as Enter
      escape_.clear();
      feed_plain(byte);
    } else if (byte != '[' && byte != 'O' && byte >= 0x30) {
      escape_.clear();  // ESC and one character, as Alt+key sends it
    }
    // '[' (CSI), 'O' (SS3) and intermediate bytes wait for their final byte.
    return;
  }

  const auto introducer = static_cast<std::uint8_t>(escape_[1]);
  bool complete = false;
  bool broken = false;
  if (introducer == '[') {
    // CSI: parameter and intermediate bytes 20h-3Fh, then one final byte.
    complete = is_final_byte(byte);
    broken = !complete && !(byte >= 0x20 && byte <= 0x3F);
  } else if (introducer == 'O') {
    // SS3: one final byte, after the modifier xterm puts before it (ESC O 2 k: Shift and the
    // keypad's +), so that a modified key is dropped whole instead of leaving its letter behind.
    complete = is_final_byte(byte);
    broken = !complete && !(byte >= 0x30 && byte <= 0x3F);
  } else {
    // ESC, intermediate bytes 20h-2Fh, then a final byte 30h-7Eh.
    complete = byte >= 0x30 && byte <= 0x7E;
    broken = !complete && !(byte >= 0x20 && byte <= 0x2F);
  }
  if (complete || escape_.size() > kMaxEscapeBytes) {
    escape_.clear();
  } else if (broken) {
    // The sequence was cut off by something that is not part of one: drop what came so far and
    // take the byte as what it is.
    escape_.clear();
    feed_plain(byte);
  }
}

}  // namespace taston
