/*
 * Checks the code page 437 mapping from byte to glyph and back, and the UTF-8 encoder, which the
 * glyph spot checks also rely on for their comparison.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace taston {
namespace {

std::string utf8_of(std::uint8_t byte) {
  std::string out;
  append_utf8(out, cp437_glyph(byte));
  return out;
}

TEST(Cp437, SpotChecks) {
  const struct {
    std::uint8_t byte;
    const char* utf8;
  } kGlyphs[] = {
      {0x00, " "}, {0x01, "☺"}, {0x0A, "◙"}, {0x0D, "♪"}, {0x1B, "←"},      {0x1F, "▼"},
      {0x20, " "}, {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"},      {0x84, "ä"},
      {0x9A, "Ü"}, {0x9E, "₧"}, {0xB0, "░"}, {0xC9, "╔"}, {0xDB, "█"},      {0xE1, "ß"},
      {0xE6, "µ"}, {0xF9, "∙"}, {0xFA, "·"}, {0xFE, "■"}, {0xFF, "\u00a0"},
  };
  for (const auto& glyph : kGlyphs) EXPECT_EQ(utf8_of(glyph.byte), glyph.utf8) << int{glyph.byte};
}

TEST(Cp437, NoGlyphIsAControlCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    char32_t glyph = cp437_glyph(static_cast<std::uint8_t>(byte));
    EXPECT_GE(glyph, 0x20u) << byte;
    // DEL and the C1 controls end at 9Fh; A0h, the glyph of byte FFh, has to pass.
    EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << byte;
  }
}

TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  // Byte 0 is left out: it shares the space glyph with 20h, so its way back gives 20h.
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_EQ(cp437_from_unicode(cp437_glyph(static_cast<std::uint8_t>(byte))), byte);
  }
  EXPECT_EQ(cp437_from_unicode(U' '), 0x20);
  EXPECT_EQ(cp437_from_unicode(U'\r'), 0x0D);  // ASCII stays ASCII
  EXPECT_EQ(cp437_from_unicode(U'€'), -1);
  EXPECT_EQ(cp437_from_unicode(U'\U0001F600'), -1);
}

TEST(Cp437, Utf8Lengths) {
  std::string out;
  append_utf8(out, U'A');
  append_utf8(out, U'ä');
  append_utf8(out, U'☺');
  append_utf8(out, U'\U0001F600');
  // One character for each encoded length, 1 to 4 bytes: 1F600h splits into 0, 1Fh, 18h and 0,
  // giving F0 9F 98 80.
  EXPECT_EQ(out, "Aä☺\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace taston
