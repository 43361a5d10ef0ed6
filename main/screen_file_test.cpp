/*
 * Pokes one row of code page bytes into an eight-column screen and checks its text in three
 * character sets, along with the untouched row below it.
 */
#include "main/screen_file.h"

#include <gtest/gtest.h>

#include <string>

namespace taston {
namespace {

TEST(ScreenFile, CellsInTheLocalesSet) {
  Screen screen(8);
  const std::string row = "F\x9AR \xC4\xC4\xDA\x01";
  for (int col = 1; col <= 8; ++col) {
    screen.poke(col, 1, Cell{static_cast<std::uint8_t>(row[col - 1]), 0x07});
  }
  const struct {
    const char* codeset;
    std::string first_line;
  } kSets[] = {
      {"UTF-8", "FÜR ──┌☺\n"},
      {"ISO-8859-1", "F\xDCR --+o\n"},
      {"ANSI_X3.4-1968", "FUR --+o\n"},
  };
  for (const auto& set : kSets) {
    const std::string text = screen_as_text(screen, Charset(set.codeset));
    EXPECT_EQ(text.substr(0, set.first_line.size()), set.first_line) << set.codeset;
    // Eight blanks and the newline. The offset counts bytes, as UTF-8 takes more than one for some
    // glyphs.
    EXPECT_EQ(text.substr(set.first_line.size(), 9), "        \n") << set.codeset;
  }
}

}  // namespace
}  // namespace taston
