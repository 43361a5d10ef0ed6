#include "console/charset.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/key_decoder.h"

namespace taston {
namespace {

constexpr const char* kAscii = "ANSI_X3.4-1968";

struct GlyphCase {
  const char* codeset;
  std::uint8_t byte;
  std::string glyph;  // empty: the set lacks it
  std::string cell;   // what a text file shows
};

const GlyphCase kGlyphCases[] = {
    {"UTF-8", 0x9A, "Ü", "Ü"},
    {"UTF-8", 0xC4, "─", "─"},
    {"UTF-8", 0x01, "☺", "☺"},
    {"ISO-8859-1", 0x41, "A", "A"},
    {"ISO-8859-1", 0x9A, "\xDC", "\xDC"},  // Ü
    {"ISO-8859-1", 0x84, "\xE4", "\xE4"},  // ä
    {"ISO-8859-1", 0xE1, "\xDF", "\xDF"},  // ß
    {"ISO-8859-1", 0xF8, "\xB0", "\xB0"},  // °
    {"ISO-8859-1", 0xFF, "\xA0", "\xA0"},  // the no-break space
    {"ISO-8859-1", 0xC4, "", "-"},
    {"ISO-8859-1", 0xCD, "", "="},
    {"ISO-8859-1", 0xC9, "", "+"},
    {"ISO-8859-1", 0xB3, "", "|"},
    {"ISO-8859-1", 0xB1, "", "#"},
    {"ISO-8859-1", 0x01, "", "o"},
    {"ISO-8859-1", 0x7F, "", "^"},
    {"ISO-8859-1", 0xE0, "", "a"},  // α
    {kAscii, 0x41, "A", "A"},
    {kAscii, 0x9A, "", "U"},
    {kAscii, 0x84, "", "a"},
    {kAscii, 0xE1, "", "s"},
    {kAscii, 0xC4, "", "-"},
    {kAscii, 0xF8, "", "o"},
    {kAscii, 0x00, " ", " "},
    {"KOI8-R", 0xC4, "\x80", "\x80"},  // a set that has the lines of its own
    {"KOI8-R", 0x9A, "", "U"},
    // A set iconv does not know is taken as ASCII.
    {"NO-SUCH-SET", 0x9A, "", "U"},
    {"NO-SUCH-SET", 0x5A, "Z", "Z"},
    // In a set of more than one byte a character's width is unknown: one-byte characters only.
    {"EUC-JP", 0xC4, "", "-"},
    {"EUC-JP", 0x31, "1", "1"},
};

TEST(Charset, GlyphsAndCellsByCharacterSet) {
  for (const GlyphCase& test : kGlyphCases) {
    const Charset charset(test.codeset);
    EXPECT_EQ(charset.glyph(test.byte), test.glyph) << test.codeset << " " << int{test.byte};
    EXPECT_EQ(charset.cell(test.byte), test.cell) << test.codeset << " " << int{test.byte};
  }
  EXPECT_EQ(Charset("NO-SUCH-SET").name(), kAscii);
  EXPECT_TRUE(Charset("utf8").utf8());
}

TEST(Charset, Utf8IsTheGlyphsAsEver) {
  const Charset charset;
  for (int byte = 0; byte < 256; ++byte) {
    std::string utf8;
    append_utf8(utf8, cp437_glyph(static_cast<std::uint8_t>(byte)));
    ASSERT_EQ(charset.cell(static_cast<std::uint8_t>(byte)), utf8) << byte;
  }
}

// Whatever the set, a cell is one printable byte outside UTF-8, and ASCII has nothing above 7Fh.
TEST(Charset, EveryCellIsOnePrintableByte) {
  for (const char* codeset : {"ISO-8859-1", "ISO-8859-15", "KOI8-R", "CP1252", kAscii, "EUC-JP"}) {
    const Charset charset(codeset);
    for (int byte = 0; byte < 256; ++byte) {
      const std::string& cell = charset.cell(static_cast<std::uint8_t>(byte));
      ASSERT_EQ(cell.size(), 1u) << codeset << " " << byte;
      const auto out = static_cast<unsigned char>(cell[0]);
      EXPECT_TRUE(out >= 0x20 && out != 0x7F) << codeset << " " << byte;
      if (std::string(codeset) == kAscii || std::string(codeset) == "EUC-JP") {
        EXPECT_LT(out, 0x80) << codeset << " " << byte;
      }
    }
  }
}

TEST(Charset, TextKeepsItsControlCharacters) {
  const std::string text = "\r\n  funktionsf\x84hige Karte\x07\x7F";
  EXPECT_EQ(Charset().text(text), "\r\n  funktionsfähige Karte\x07\x7F");
  EXPECT_EQ(Charset("ISO-8859-1").text(text), "\r\n  funktionsf\xE4hige Karte\x07\x7F");
  EXPECT_EQ(Charset(kAscii).text(text), "\r\n  funktionsfahige Karte\x07\x7F");
  // In code page 437 itself the text is the program's own bytes, every one of them.
  std::string every_byte;
  for (int byte = 1; byte < 256; ++byte) every_byte.push_back(static_cast<char>(byte));
  EXPECT_EQ(Charset("IBM437").text(every_byte), every_byte);
}

struct LocaleCase {
  const char* lc_all;
  const char* lang;
  const char* codeset;
};

TEST(LocaleCodeset, ReadsTheEnvironmentAndLeavesTheProgramsLocale) {
  const LocaleCase kCases[] = {
      {"C", nullptr, kAscii},
      {"POSIX", nullptr, kAscii},
      {"C.UTF-8", nullptr, "UTF-8"},
      {"", "C.UTF-8", "UTF-8"},  // empty is unset
      {nullptr, nullptr, kAscii},
      // Named but not installed: the name still says which characters the terminal takes.
      {"xx_XX.ISO-8859-15@euro", nullptr, "ISO-8859-15"},
      {"xx_XX", "C.UTF-8", kAscii},
  };
  for (const LocaleCase& test : kCases) {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(variable);
    if (test.lc_all != nullptr) setenv("LC_ALL", test.lc_all, 1);
    if (test.lang != nullptr) setenv("LANG", test.lang, 1);
    EXPECT_EQ(locale_codeset(), test.codeset)
        << (test.lc_all ? test.lc_all : "(unset)") << " " << (test.lang ? test.lang : "(unset)");
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  }
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(variable);
}

struct TypedCase {
  const char* name;
  const char* codeset;
  std::string bytes;
  bool then_timeout;
  std::vector<int> codes;
};

const TypedCase kTypedCases[] = {
    {"Latin1Umlauts", "ISO-8859-1", "\xE4\xDC\xDF", false, {0x84, 0x9A, 0xE1}},
    {"Latin1WithoutCp437Dropped",
     "ISO-8859-1",
     "1\xA4\xBE"
     "2",
     false,
     {'1', '2'}},
    // NEL, a C1 control that is no key (ESC E, as Alt+Shift+E sends it).
    {"Latin1C1ControlDropped",
     "ISO-8859-1",
     "\x85"
     "A",
     false,
     {'A'}},
    {"Latin1KeysAndSequences", "ISO-8859-1", "\x1b[A\xE4\x1bOP", false, {0, 0x48, 0x84, 0, 0x3B}},
    {"Latin1ReadsUtf8AsItsOwn", "ISO-8859-1", "\xC3\xA4", false, {}},  // Ã and ¤: not in CP437
    {"AsciiDropsEveryHighByte",
     kAscii,
     "\xC3\xA4"
     "a\xFF",
     false,
     {'a'}},
    {"AsciiEscStillEsc", kAscii, "\x1b", true, {27}},
    // A character of two bytes whose second is a letter: the letter is no key.
    {"Big5TrailByteIsNoKey",
     "BIG5",
     "\xA4\x41"
     "5",
     false,
     {'5'}},
    {"Big5BrokenByEsc", "BIG5", "\xA4\x1b", true, {27}},
    {"Big5Cp437Character", "BIG5", "\xA1\xD3", false, {0xF1}},  // ±
    {"Utf8AsEver", "UTF-8", "\xC3\xA4\xE2\x94\x80", false, {0x84, 0xC4}},
};

void PrintTo(const TypedCase& test, std::ostream* out) { *out << test.name; }

class TypedKeys : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedKeys, DecodeInTheTerminalsSet) {
  const TypedCase& test = GetParam();
  KeyDecoder decoder({}, Charset(test.codeset));
  for (char byte : test.bytes) decoder.feed(static_cast<std::uint8_t>(byte));
  if (test.then_timeout) decoder.timeout();
  std::vector<int> codes;
  while (decoder.has_key()) codes.push_back(decoder.take_key());
  EXPECT_EQ(codes, test.codes);
  EXPECT_FALSE(decoder.waiting());
}

INSTANTIATE_TEST_SUITE_P(Sets, TypedKeys, ::testing::ValuesIn(kTypedCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace taston
