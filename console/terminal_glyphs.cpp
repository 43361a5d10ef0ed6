#include "console/terminal_glyphs.h"

namespace taston {

namespace {

// Code page 437 bytes by the VT100 line-drawing character (terminfo's names in acsc) nearest to
// their glyphs. Double lines are drawn single and the three shades as the checker board.
constexpr struct {
  char drawn;
  const char* bytes;
} kLineDrawing[] = {
    {'a', "\xB0\xB1\xB2"},
    {'x', "\xB3\xBA"},
    {'u', "\xB4\xB5\xB6\xB9"},
    {'k', "\xB7\xB8\xBB\xBF"},
    {'j', "\xBC\xBD\xBE\xD9"},
    {'m', "\xC0\xC8\xD3\xD4"},
    {'v', "\xC1\xCA\xCF\xD0"},
    {'w', "\xC2\xCB\xD1\xD2"},
    {'t', "\xC3\xC6\xC7\xCC"},
    {'q', "\xC4\xCD"},
    {'n', "\xC5\xCE\xD7\xD8"},
    {'l', "\xC9\xD5\xD6\xDA"},
    {'0', "\xDB"},          // the full block
    {'`', "\x04"},          // the diamond
    {'~', "\x07\xF9\xFA"},  // the bullets
    // Degree, plus-minus, less and greater or equal, pi, pound.
    {'f', "\xF8"},
    {'g', "\xF1"},
    {'y', "\xF3"},
    {'z', "\xF2"},
    {'{', "\xE3"},
    {'}', "\x9C"},
    // The arrows and pointers: right, left, up, down.
    {'+', "\x10\x1A"},
    {',', "\x11\x1B"},
    {'-', "\x18\x1E"},
    {'.', "\x19\x1F"},
};

char line_drawing(std::uint8_t byte) {
  for (const auto& line : kLineDrawing) {
    for (const char* b = line.bytes; *b != '\0'; ++b) {
      if (static_cast<std::uint8_t>(*b) == byte) return line.drawn;
    }
  }
  return 0;
}

// What the terminal takes in its alternate set for a line-drawing character, or 0 when it has
// none. Only printable ASCII: some descriptions (ansi) send the PC's own bytes, which is no help
// where the locale is not code page 437, and would reach a C locale's terminal above 7Fh.
char alternate_char(const std::string& acsc, char wanted) {
  if (wanted == 0) return 0;
  for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
    if (acsc[i] != wanted) continue;
    const char sent = acsc[i + 1];
    return sent >= 0x20 && sent <= 0x7E ? sent : 0;
  }
  return 0;
}

}  // namespace

TerminalGlyphs::TerminalGlyphs(const Charset& charset, const TerminalCaps& caps) {
  const bool has_alternate =
      !charset.utf8() && !caps.enter_alternate.empty() && !caps.leave_alternate.empty();
  if (has_alternate) {
    enter_alternate_ = caps.enter_alternate;
    leave_alternate_ = caps.leave_alternate;
  }
  for (int byte = 0; byte < 256; ++byte) {
    const auto cp437 = static_cast<std::uint8_t>(byte);
    const std::string& glyph = charset.glyph(cp437);
    const char drawn = glyph.empty() && has_alternate
                           ? alternate_char(caps.alternate_chars, line_drawing(cp437))
                           : 0;
    if (drawn != 0) {
      bytes_[byte] = std::string(1, drawn);
      alternate_.set(byte);
    } else {
      bytes_[byte] = charset.cell(cp437);
    }
  }
}

void TerminalGlyphs::switch_set(std::string& frame) {
  frame += in_alternate_ ? leave_alternate_ : enter_alternate_;
  in_alternate_ = !in_alternate_;
}

}  // namespace taston
