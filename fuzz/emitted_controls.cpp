/*
 * Searches terminal output for control bytes that belong to no known control string. for_display
 * collects the known strings from the terminal's capabilities, and the constructor keeps them with
 * their distinct lengths. find_stray then walks the output, stepping over known strings and
 * well-formed characters, and describes the first thing that is neither; an empty result means it
 * found none.
 */
#include "fuzz/emitted_controls.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace taston {

namespace {

// Bytes 0x80 to 0x9F are left out because they also occur as UTF-8 continuation bytes; C1 controls
// are told apart after decoding.
bool is_control(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

std::string at_offset(const char* what, std::size_t offset) {
  return std::string(what) + " at offset " + std::to_string(offset);
}

// Length of the well-formed UTF-8 character at the start of bytes, with its code point; 0 when
// the bytes there are not one (bad lead or continuation, too long a form, a surrogate).
std::size_t utf8_character(std::string_view bytes, char32_t& code_point) {
  // Needs at least one byte, which find_stray's loop condition ensures.
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    minimum = 0x10000;
  } else {
    return 0;
  }
  // Keeps the lead's payload bits: for length 2 the mask is 0x1F, so C3 A9 gives 3, then 3 << 6 |
  // 0x29 = 0xE9.
  code_point = lead & (0x7F >> length);
  if (bytes.size() < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto more = static_cast<std::uint8_t>(bytes[k]);
    if ((more & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (more & 0x3F);
  }
  // E0 80 80 decodes to 0, below the three-byte minimum of 0x800, and is refused as overlong.
  if (code_point < minimum || code_point > 0x10FFFF) return 0;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
  return length;
}

}  // namespace

EmittedControls::EmittedControls(const std::vector<std::string>& known) {
  for (const std::string& text : known) {
    if (text.empty()) continue;  // a capability the terminal lacks is never sent
    known_.insert(text);
    lengths_.push_back(text.size());
  }
  // Longest first, so that a known string which begins another one does not match early and leave
  // the other's tail to be reported as stray.
  std::sort(lengths_.begin(), lengths_.end(), std::greater<>());
  lengths_.erase(std::unique(lengths_.begin(), lengths_.end()), lengths_.end());
}

EmittedControls EmittedControls::for_display(const TerminalCaps& caps) {
  std::vector<std::string> known = caps.move_to;
  known.insert(known.end(), caps.foreground.begin(), caps.foreground.end());
  known.insert(known.end(), caps.background.begin(), caps.background.end());
  for (const std::string* text :
       {&caps.reset_attributes, &caps.clear_whole, &caps.bold, &caps.reverse, &caps.hide_cursor,
        &caps.show_cursor, &caps.ring_bell}) {
    known.push_back(*text);
  }
  return EmittedControls(known);
}

std::size_t EmittedControls::known_at(std::string_view bytes) const {
  for (std::size_t length : lengths_) {
    if (length <= bytes.size() && known_.contains(bytes.substr(0, length))) return length;
  }
  return 0;
}

std::string EmittedControls::find_stray(std::string_view bytes) const {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::string_view rest = bytes.substr(pos);
    if (is_control(static_cast<std::uint8_t>(rest[0]))) {
      // Terminfo strings begin with their control byte (ESC, or BEL for the bell).
      const std::size_t length = known_at(rest);
      if (length == 0) return at_offset("stray control byte", pos);
      pos += length;
      continue;
    }
    char32_t code_point = 0;
    const std::size_t length = utf8_character(rest, code_point);
    if (length == 0) return at_offset("malformed UTF-8", pos);
    // C2 9B is well-formed UTF-8 but decodes to U+009B, a control character, so passing the
    // decoder is not enough.
    if (code_point >= 0x80 && code_point <= 0x9F) return at_offset("C1 control", pos);
    pos += length;
  }
  return {};
}

}  // namespace taston
