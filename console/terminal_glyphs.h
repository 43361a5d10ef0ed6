#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "console/charset.h"
#include "console/terminal_caps.h"

namespace taston {

// The bytes a terminal is sent for each code page 437 byte: its glyph in the terminal's character
// set; where the set lacks it, the lines, corners and shades through the terminal's alternate
// character set (terminfo's acsc); else the nearest ASCII character. In UTF-8 every glyph is
// there and the alternate set is never used.
class TerminalGlyphs {
 public:
  TerminalGlyphs(const Charset& charset, const TerminalCaps& caps);

  // Appends one cell's glyph, switching to or from the alternate set as it needs.
  void append(std::string& frame, std::uint8_t byte) {
    if (alternate_[byte] != in_alternate_) switch_set(frame);
    frame += bytes_[byte];
  }
  // Back to the normal set: before anything but a glyph is sent (an attribute sequence may
  // reset the set), and at the end of a frame.
  void end_run(std::string& frame) {
    if (in_alternate_) switch_set(frame);
  }

  const std::string& bytes(std::uint8_t byte) const { return bytes_[byte]; }
  bool alternate(std::uint8_t byte) const { return alternate_[byte]; }

 private:
  void switch_set(std::string& frame);

  std::array<std::string, 256> bytes_;
  std::bitset<256> alternate_;
  std::string enter_alternate_;
  std::string leave_alternate_;
  bool in_alternate_ = false;
};

}  // namespace taston
