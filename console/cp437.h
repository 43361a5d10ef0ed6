#pragma once

#include <cstdint>
#include <string>

namespace taston {

// The Unicode character that shows a code page 437 byte on screen. Never a control character.
char32_t cp437_glyph(std::uint8_t byte);

// The code page 437 byte for a typed character, or -1 when the code page has none. ASCII maps
// to itself (control characters included); other characters by their glyph.
int cp437_from_unicode(char32_t code_point);

// The printable ASCII character nearest to a code page 437 byte's glyph (the byte itself from 20h
// to 7Eh): where a terminal or file cannot show the glyph, one cell still shows one character.
char cp437_nearest_ascii(std::uint8_t byte);

// Appends a code point in UTF-8.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace taston
