#include "console/terminal_glyphs.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "console/cp437.h"
#include "console/terminal_display.h"
#include "testing/terminal_emulator.h"

namespace taston {
namespace {
using taston::test::TerminalEmulator;

constexpr const char* kAscii = "ANSI_X3.4-1968";

// A row with an umlaut, lines and corners single and double, a shade, a block, the degree sign,
// the sharp s and a control character's picture.
const std::string kRow = "F\x9AR \xC4\xCD\xDA\xB3\xB1\xDB\xF8\xE1\x01";

struct TerminalCase {
  const char* name;
  const char* codeset;
  const char* term;
  bool alternate_set;  // false: the terminal's alternate set is taken away
  TerminalEmulator::Text text;
  std::u32string shown;  // kRow as the terminal shows it
};

const TerminalCase kTerminalCases[] = {
    {"Utf8", "UTF-8", "xterm", true, TerminalEmulator::Text::kUtf8, U"FÜR ─═┌│▒█°ß☺"},
    {"Latin1Xterm", "ISO-8859-1", "xterm", true, TerminalEmulator::Text::kLatin1, U"FÜR ──┌│▒#°ßo"},
    {"Latin1Linux", "ISO-8859-1", "linux", true, TerminalEmulator::Text::kLatin1, U"FÜR ──┌│▒█°ßo"},
    {"Latin1WithoutAlternateSet", "ISO-8859-1", "xterm", false, TerminalEmulator::Text::kLatin1,
     U"FÜR -=+|##°ßo"},
    {"AsciiXterm", kAscii, "xterm", true, TerminalEmulator::Text::kAscii, U"FUR ──┌│▒#°so"},
    {"AsciiVt100", kAscii, "vt100", true, TerminalEmulator::Text::kAscii, U"FUR ──┌│▒#°so"},
    {"AsciiWithoutAlternateSet", kAscii, "xterm", false, TerminalEmulator::Text::kAscii,
     U"FUR -=+|##oso"},
    // Its acsc sends the PC's own bytes, which would pass 7Fh: not taken.
    {"AsciiAnsi", kAscii, "ansi", true, TerminalEmulator::Text::kAscii, U"FUR -=+|##oso"},
};

void PrintTo(const TerminalCase& test, std::ostream* out) { *out << test.name; }

// A display on a memory file and the terminal that reads what it sends.
struct CharsetRig {
  explicit CharsetRig(const TerminalCase& test)
      : fd(memfd_create("terminal", 0)),
        caps(load(test, fd)),
        display(fd, caps, Screen::kMaxColumns, Screen::kRows, Charset(test.codeset)),
        terminal(Screen::kMaxColumns, Screen::kRows, caps.auto_margins && !caps.late_wrap) {
    terminal.text = test.text;
  }
  ~CharsetRig() { close(fd); }

  static TerminalCaps load(const TerminalCase& test, int fd) {
    TerminalCaps loaded;
    std::string error;
    EXPECT_TRUE(load_terminal_caps(test.term, fd, loaded, error)) << error;
    if (!test.alternate_set) {
      loaded.alternate_chars.clear();
      loaded.enter_alternate.clear();
      loaded.leave_alternate.clear();
    }
    return loaded;
  }

  // What the display sent for the screen.
  std::string present() {
    display.present(screen);
    const off_t end = lseek(fd, 0, SEEK_END);
    std::string out(static_cast<std::size_t>(end - read), '\0');
    EXPECT_EQ(pread(fd, out.data(), out.size(), read), static_cast<ssize_t>(out.size()));
    read = end;
    terminal.feed(out);
    return out;
  }

  int fd;
  off_t read = 0;
  TerminalCaps caps;
  TerminalDisplay display;
  TerminalEmulator terminal;
  Screen screen;
};

bool has_byte_above_7f(const std::string& bytes) {
  return std::any_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

class TerminalCharset : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalCharset, ShowsTheRowInTheTerminalsSet) {
  const TerminalCase& test = GetParam();
  CharsetRig rig(test);
  for (std::size_t i = 0; i < kRow.size(); ++i) {
    rig.screen.poke(static_cast<int>(i) + 1, 3, Cell{static_cast<std::uint8_t>(kRow[i]), 0x07});
  }
  const std::string sent = rig.present();
  std::u32string shown;
  for (std::size_t i = 0; i < kRow.size(); ++i) {
    shown.push_back(rig.terminal.at(static_cast<int>(i) + 1, 3).glyph);
  }
  EXPECT_TRUE(shown == test.shown) << sent;
  EXPECT_TRUE(rig.terminal.errors.empty()) << rig.terminal.errors.front();
  EXPECT_FALSE(rig.terminal.line_drawing());
  EXPECT_FALSE(test.text == TerminalEmulator::Text::kAscii && has_byte_above_7f(sent));
}

// Every byte in every attribute: nothing the terminal cannot take, every glyph the set has shown
// as itself, the others as lines or their ASCII, and between frames the terminal is in its normal
// set.
TEST_P(TerminalCharset, EveryByteInEveryAttribute) {
  const TerminalCase& test = GetParam();
  CharsetRig rig(test);
  const Charset charset(test.codeset);
  const TerminalGlyphs glyphs(charset, rig.caps);
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int col = 1; col <= Screen::kMaxColumns; ++col) {
      const int i = (row - 1) * Screen::kMaxColumns + (col - 1);
      rig.screen.poke(
          col, row, Cell{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>((i * 7) & 0x7F)});
    }
  }
  const std::string sent = rig.present();
  ASSERT_TRUE(rig.terminal.errors.empty()) << rig.terminal.errors.front();
  EXPECT_FALSE(rig.terminal.line_drawing());
  EXPECT_FALSE(test.text == TerminalEmulator::Text::kAscii && has_byte_above_7f(sent));
  const bool skip_bottom_right = rig.caps.auto_margins && !rig.caps.late_wrap;
  EXPECT_EQ(rig.terminal.glyphs_drawn, Screen::kMaxColumns * Screen::kRows - skip_bottom_right);
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int col = 1; col <= Screen::kMaxColumns; ++col) {
      if (skip_bottom_right && row == Screen::kRows && col == Screen::kMaxColumns) continue;
      const std::uint8_t byte = rig.screen.cell(col, row).ch;
      const char32_t shown = rig.terminal.at(col, row).glyph;
      if (!charset.glyph(byte).empty()) {
        ASSERT_EQ(shown, cp437_glyph(byte)) << col << "," << row;
      } else if (glyphs.alternate(byte)) {
        ASSERT_GE(shown, 0x80u) << col << "," << row;  // a line, not the letter that names it
      } else {
        ASSERT_EQ(shown, static_cast<char32_t>(cp437_nearest_ascii(byte))) << col << "," << row;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, TerminalCharset, ::testing::ValuesIn(kTerminalCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(TerminalGlyphs, ALineIsOneRunInTheAlternateSet) {
  CharsetRig rig(kTerminalCases[1]);  // Latin-1 on xterm
  for (int col = 2; col <= 79; ++col) rig.screen.poke(col, 5, Cell{0xC4, 0x07});
  const std::string sent = rig.present();
  std::size_t runs = 0;
  for (std::size_t at = sent.find("\x1b(0"); at != std::string::npos;
       at = sent.find("\x1b(0", at + 1)) {
    ++runs;
  }
  EXPECT_EQ(runs, 1u);
  EXPECT_NE(sent.find(std::string(78, 'q')), std::string::npos);
}

}  // namespace
}  // namespace taston
