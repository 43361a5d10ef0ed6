/*
 * Runs console output against a Screen and checks the text, colours, window and cursor it leaves.
 * The table rows write through a Console from a ConsoleRig of a given width, so they cover the
 * path from cprintf and printf down to the cells; then the cursor and the listed rows are
 * compared. The later tests call Screen directly, where single cells, attributes and counters
 * matter. Expected positions are 1-based and describe the state after the last byte, with wrapping
 * and scrolling already done.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/pc_colours.h"
#include "testing/console_rig.h"

namespace taston {
namespace {
using namespace taston::test;

struct OutputCase {
  const char* name;
  int columns;
  // Takes the Console, from which a row can also reach the screen to resize it halfway through.
  std::function<void(Console&)> write;
  int cursor_col;
  int cursor_row;
  // Only the rows listed are compared; an empty list checks the cursor alone.
  std::vector<std::pair<int, std::string>> rows;  // row number, its text without trailing spaces
};

// Exactly one full row at 80 columns, so the next character tells whether the wrap has already
// happened.
const std::string k80(80, 'a');
const std::string k60(60, 'n');

const OutputCase kOutputCases[] = {
    {"WrapsRightAfterTheLastColumn",
     80,
     [](Console& c) { c.cprintf("%s", k80.c_str()); },
     1,
     2,
     {{1, k80}, {2, ""}}},
    {"CrLfAfterExactly80CharsLeavesAnEmptyRow",
     80,
     [](Console& c) { c.cprintf("%s\r\nnext", k80.c_str()); },
     5,
     3,
     {{1, k80}, {2, ""}, {3, "next"}}},
    {"LfFromColumnOneKeepsColumnOne", 80, [](Console& c) { c.cprintf("\n\n"); }, 1, 3, {}},
    {"LfFromColumnFiveKeepsColumnFive",
     80,
     [](Console& c) { c.cprintf("abcd\n\n"); },
     5,
     3,
     {{1, "abcd"}, {2, ""}, {3, ""}}},
    {"LfOnlyLinesMakeAStaircase",
     80,
     [](Console& c) { c.cprintf("ab\ncd\nef"); },
     7,
     3,
     {{1, "ab"}, {2, "  cd"}, {3, "    ef"}}},
    {"CrLfLinesStartAtTheWindowLeftEdge",
     80,
     [](Console& c) {
       // The window starts at column 10, so each line has nine blanks before it, and "cd" leaves
       // the cursor at 12.
       c.window(10, 2, 30, 5);
       c.cprintf("ab\r\ncd");
     },
     12,
     3,
     {{2, "         ab"}, {3, "         cd"}}},
    {"WrapsAtTheWindowRightEdge",
     80,
     [](Console& c) {
       // Columns 3 to 6 hold four characters: "abcd" fills the row, "ef" goes to the next one, and
       // the cursor ends at 3 + 2 = 5.
       c.window(3, 2, 6, 5);
       c.cprintf("abcdef");
     },
     5,
     3,
     {{2, "  abcd"}, {3, "  ef"}}},
    {"BackspaceMovesLeftWithoutErasingAndStopsAtTheLeftEdge",
     80,
     [](Console& c) {
       c.window(3, 1, 80, 25);
       // After "ab" the cursor is at column 5. The four backspaces take it to 4, 3, 3 and 3, so X
       // replaces the a while the b stays.
       c.cprintf("ab\b\b\b\bX");
     },
     4,
     1,
     {{1, "  Xb"}}},
    {"BellAndNulByteHandling",
     80,
     [](Console& c) { c.cprintf("a\ab%cc", 0); },
     5,
     1,
     {{1, std::string("ab\0c", 4)}}},
    {"MenuScrollsInsideItsWindowAndLeavesTitleAndStatus",
     80,
     [](Console& c) {
       c.window(1, 25, 80, 25);
       c.cprintf("STATUS");
       c.window(1, 1, 80, 3);
       c.cprintf("TITLE");
       // Rows 4 to 24 are 21 rows. The line feed after the 21st line scrolls once, which loses
       // L01, puts L02 on row 4 and leaves row 24 empty.
       c.window(1, 4, 80, 24);
       for (int line = 1; line <= 21; ++line) c.cprintf("L%02d\r\n", line);
     },
     1,
     24,
     {{1, "TITLE"}, {3, ""}, {4, "L02"}, {13, "L11"}, {23, "L21"}, {24, ""}, {25, "STATUS"}}},
    {"OneRowWindowScrolledIsBlanked",
     80,
     [](Console& c) {
       c.window(1, 25, 80, 25);
       // The line feed steps below the only row, which is blanked; the column stays at 4 because
       // no CR was sent.
       c.cprintf("abc\n");
     },
     4,
     25,
     {{25, ""}}},
    {"NarrowScreenIgnoresTheFullWidthWindow",
     60,
     [](Console& c) {
       // 80 is beyond the 60 columns, so the window stays the whole screen. Had it been cut to
       // three rows, the four full lines would have scrolled and the cursor could not reach row 5.
       c.window(1, 1, 80, 3);
       c.cprintf("%s", k60.c_str());
       c.cprintf("%s", k60.c_str());
       c.cprintf("%s", k60.c_str());
       c.cprintf("%s", k60.c_str());
     },
     1,
     5,
     {{1, k60}, {4, k60}, {5, ""}}},
    // A terminal resized below 80 columns and back: narrow or wide by the new size.
    {"NarrowedScreenIgnoresTheFullWidthWindowAndKeepsTheHiddenCells",
     80,
     [](Console& c) {
       c.cprintf("%s", k80.c_str());
       c.window(1, 25, 80, 25);
       c.cprintf("abc");
       c.screen().set_columns(60);
       c.window(1, 25, 80, 25);  // ignored: the window is the whole narrow screen
       // Blanks columns 1 to 60 only. The a's in columns 61 to 80 are out of reach and show again
       // once the screen is widened.
       c.clrscr();
       c.cprintf("n");
       c.screen().set_columns(80);
     },
     2,
     1,
     {{1, "n" + std::string(59, ' ') + std::string(20, 'a')}, {25, ""}}},
    {"WidenedScreenTakesTheFullWidthWindowAgain",
     60,
     [](Console& c) {
       // The untouched window was the whole narrow screen, so it grows to 80 columns and the next
       // call is accepted.
       c.screen().set_columns(80);
       c.window(1, 25, 80, 25);
       c.cprintf("abc");
     },
     4,
     25,
     {{25, "abc"}}},
    {"AWindowThatStillFitsStays",
     80,
     [](Console& c) {
       c.window(2, 2, 10, 5);
       // The right edge, 10, is within 60, so both the window and the cursor at 2,2 stay as they
       // are.
       c.screen().set_columns(60);
       c.cprintf("x");
     },
     3,
     2,
     {{2, " x"}}},
    {"PrintfIgnoresTheWindowAndTurnsLfIntoCrLf",
     80,
     [](Console& c) {
       c.window(10, 4, 20, 24);
       // Starts at the cursor that window() set, column 10 of row 4. Fifteen letters run to column
       // 24, past the window's edge at 20, and the line feed returns to column 1, not 10.
       c.printf("abcdefghijklmno\nxy");
     },
     3,
     5,
     {{4, "         abcdefghijklmno"}, {5, "xy"}}},
    {"PrintfWrapsAtTheScreenEdge",
     60,
     [](Console& c) { c.printf("%s%s", k60.c_str(), "z"); },
     2,
     2,
     {{1, k60}, {2, "z"}}},
    {"PrintfScrollsTheWholeScreen",
     80,
     [](Console& c) {
       c.window(1, 4, 80, 24);
       c.printf("TOP\nSECOND");
       // SECOND is on row 5, so 20 line feeds reach row 25 and the other four scroll. That lifts
       // SECOND to row 1 and pushes TOP, on row 4, off the screen.
       for (int i = 0; i < 24; ++i) c.printf("\n");
       c.printf("LAST");
     },
     5,
     25,
     {{1, "SECOND"}, {2, ""}, {24, ""}, {25, "LAST"}}},
};

void PrintTo(const OutputCase& test, std::ostream* out) { *out << test.name; }

class OutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputTest, LeavesTheExpectedRowsAndCursor) {
  const OutputCase& test = GetParam();
  ConsoleRig rig(test.columns);
  test.write(rig.console);
  EXPECT_EQ(rig.screen.cursor_col(), test.cursor_col);
  EXPECT_EQ(rig.screen.cursor_row(), test.cursor_row);
  // The row number is added to the message, since one case may compare several rows.
  for (const auto& [row, text] : test.rows) EXPECT_EQ(row_text(rig.screen, row), text) << row;
}

std::string case_name(const ::testing::TestParamInfo<OutputCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Screen, OutputTest, ::testing::ValuesIn(kOutputCases), case_name);

TEST(ScreenWindow, InvalidWindowsAreIgnored) {
  // Each entry breaks exactly one of the limits that window() checks, so dropping any one check
  // makes an entry fail.
  const int kInvalid[][4] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26},
                             {5, 1, 4, 25},  {1, 5, 80, 4},  {-3, 2, 10, 5}, {81, 1, 81, 1}};
  for (const auto& w : kInvalid) {
    Screen screen;
    screen.window(2, 3, 40, 20);
    // Moves the cursor to column 3, away from the window's corner, so that a refused call which
    // still reset the cursor would be noticed.
    screen.put('x');
    screen.window(w[0], w[1], w[2], w[3]);
    EXPECT_EQ(screen.window_left(), 2) << w[0] << "," << w[1] << "," << w[2] << "," << w[3];
    EXPECT_EQ(screen.window_top(), 3);
    EXPECT_EQ(screen.window_right(), 40);
    EXPECT_EQ(screen.window_bottom(), 20);
    EXPECT_EQ(screen.cursor_col(), 3);
    EXPECT_EQ(screen.cursor_row(), 3);
  }
}

TEST(ScreenWindow, ValidWindowMovesTheCursorToItsTopLeft) {
  Screen screen;
  // A single cell is the smallest window allowed, as left may equal right and top may equal
  // bottom.
  screen.window(5, 6, 5, 6);
  EXPECT_EQ(screen.cursor_col(), 5);
  EXPECT_EQ(screen.cursor_row(), 6);
  screen.window(1, 1, 80, 25);
  EXPECT_EQ(screen.cursor_col(), 1);
  EXPECT_EQ(screen.cursor_row(), 1);
}

TEST(ScreenColours, ForegroundAndBackgroundAreSeparateAndMasked) {
  Screen screen;
  EXPECT_EQ(screen.attribute(), 0x07);
  screen.textcolor(12);
  screen.textbackground(1);
  // Colour 12 is 0x0C and background 1 is 0x10, together 0x1C.
  EXPECT_EQ(screen.attribute(), 0x1C);
  screen.textcolor(0x1E);  // only the low four bits count
  EXPECT_EQ(screen.attribute(), 0x1E);
  screen.textbackground(15);  // no blink bit
  // 15 & 7 is 7, so the background becomes 0x70 and bit 7 stays clear; the foreground 0x0E is
  // kept.
  EXPECT_EQ(screen.attribute(), 0x7E);
}

TEST(ScreenColours, ClrscrFillsOnlyTheWindowInTheCurrentColours) {
  Screen screen;
  screen.window(2, 2, 3, 3);
  screen.textcolor(kWhite);
  screen.textbackground(kBlue);
  screen.clrscr();
  for (int row = 1; row <= 4; ++row) {
    for (int col = 1; col <= 4; ++col) {
      // The loops also cover a border one cell wide around the 2 x 2 window, to catch a fill that
      // goes too far.
      bool inside = row >= 2 && row <= 3 && col >= 2 && col <= 3;
      EXPECT_EQ(screen.cell(col, row),
                (Cell{' ', inside ? std::uint8_t{0x1F} : std::uint8_t{0x07}}))
          << col << "," << row;
    }
  }
  EXPECT_EQ(screen.cursor_col(), 2);
  EXPECT_EQ(screen.cursor_row(), 2);
}

TEST(ScreenColours, CprintfScrollFillsWithTheCurrentColoursTeletypeWithTheCellsColours) {
  Screen screen;
  screen.window(1, 24, 80, 25);
  screen.textbackground(kBlue);
  screen.clrscr();  // rows 24-25 blue
  screen.textbackground(kRed);
  screen.put('a');
  screen.put('\n');
  screen.put('\n');  // scrolls the window: new bottom row red
  // Background 4 with the default foreground 7. The old row 25 has moved up to row 24 and brought
  // its 0x17 along.
  EXPECT_EQ(screen.cell(2, 25).attr, 0x47);
  EXPECT_EQ(screen.cell(2, 24).attr, 0x17);
  EXPECT_EQ(screen.cell(1, 24), (Cell{' ', 0x17}));  // the 'a' scrolled out of the window
  EXPECT_EQ(screen.cell(1, 23), Cell{});             // above the window: untouched

  screen.textbackground(kGreen);
  // The cursor is at 2,25, a 0x47 cell, so the new row gets 0x47 and the green just chosen plays
  // no part.
  screen.put_tty('\n');  // scrolls the screen: the new row takes the colours under the cursor
  EXPECT_EQ(screen.cell(1, 25).attr, 0x47);
  EXPECT_EQ(screen.cell(1, 23), (Cell{' ', 0x17}));
  screen.put_tty('z');  // keeps the cell's colours, not the current ones
  EXPECT_EQ(screen.cell(2, 25), (Cell{'z', 0x47}));
}

TEST(ScreenBells, AreCountedAndTaken) {
  Screen screen;
  screen.put('\a');
  // Both output paths add to the same counter, and taking it sets it back to zero.
  screen.put_tty('\a');
  EXPECT_EQ(screen.take_bells(), 2);
  EXPECT_EQ(screen.take_bells(), 0);
  EXPECT_EQ(row_text(screen, 1), "");
}

TEST(ScreenChanges, CountGrowsOnVisibleChangesOnly) {
  Screen screen;
  std::uint64_t before = screen.change_count();
  // A new colour affects later output only, so nothing on the display has changed yet.
  screen.textcolor(kCyan);
  screen.window(1, 1, 90, 1);       // ignored
  screen.set_cursor_visible(true);  // already visible
  EXPECT_EQ(screen.change_count(), before);
  screen.put('a');
  EXPECT_GT(screen.change_count(), before);
  before = screen.change_count();
  screen.set_cursor_visible(false);
  EXPECT_GT(screen.change_count(), before);
}

}  // namespace
}  // namespace taston
