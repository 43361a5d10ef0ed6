#pragma once

#include <array>
#include <cstdint>

namespace taston {

// One character cell of the PC's colour text mode: a code page 437 byte and its attribute
// (bits 3-0 foreground, bits 6-4 background; blinking is off).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// The 80 x 25 text screen of the PC as the program sees it: cells, a cursor, the current window
// and colours. Knows nothing of terminals; coordinates are 1-based, column then row.
class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kMaxColumns = 80;

  // columns below 80 give the narrow screen of a narrow terminal.
  explicit Screen(int columns = kMaxColumns);

  int columns() const { return columns_; }
  // The terminal now has this many columns: narrow below 80 and wide at 80, as if the screen had
  // started so. A window that no longer fits, or that was the whole screen, becomes the whole
  // screen, with the cursor inside it; the cells keep what they hold, so those beyond a narrow
  // screen come back when it widens.
  void set_columns(int columns);
  int rows() const { return kRows; }
  const Cell& cell(int col, int row) const { return cells_[(row - 1) * kMaxColumns + (col - 1)]; }

  // Ignored when any coordinate lies outside the screen or left > right or top > bottom;
  // otherwise moves the cursor to the window's top-left cell.
  void window(int left, int top, int right, int bottom);
  void clrscr();
  void textcolor(int colour);       // 0-15
  void textbackground(int colour);  // 0-7
  // One byte of cprintf output: inside the window, in the current colours.
  void put(std::uint8_t byte);
  // One byte of printf output: the whole screen, the cells keep their colours. The caller turns
  // LF into CR LF.
  void put_tty(std::uint8_t byte);
  void set_cursor_visible(bool visible);
  // Stores a cell directly, as a program writing to video memory does: any byte, no cursor move.
  // The program itself writes only through put and put_tty; this is how the display's tests hand
  // it the cells those cannot make (control bytes, the bottom-right cell), since a display must
  // show any cell.
  void poke(int col, int row, Cell cell);

  int cursor_col() const { return cursor_col_; }
  int cursor_row() const { return cursor_row_; }
  bool cursor_visible() const { return cursor_visible_; }
  std::uint8_t attribute() const { return attr_; }
  int window_left() const { return left_; }
  int window_top() const { return top_; }
  int window_right() const { return right_; }
  int window_bottom() const { return bottom_; }

  // Bells sounded since the last call.
  int take_bells();
  // A bell of the PC's own (the keyboard's beep), beside those the program's text rings.
  void ring_bell() {
    ++bells_;
    ++change_count_;
  }

  // Grows whenever something a display shows changes (a cell, the cursor, a bell), so an
  // unchanged screen need not be drawn again.
  std::uint64_t change_count() const { return change_count_; }

 private:
  // CR, LF, BEL and BS, relative to the left edge given; false for a byte that is drawn.
  bool move_for_control(std::uint8_t byte, int left);
  void scroll_up(int left, int top, int right, int bottom, std::uint8_t fill_attr);
  Cell& at(int col, int row) { return cells_[(row - 1) * kMaxColumns + (col - 1)]; }
  // Wraps past the right edge and scrolls past the bottom of the given area.
  void settle_cursor(int left, int top, int right, int bottom, bool tty);

  int columns_;
  std::array<Cell, kMaxColumns * kRows> cells_{};
  int left_ = 1, top_ = 1, right_ = kMaxColumns, bottom_ = kRows;
  int cursor_col_ = 1, cursor_row_ = 1;
  bool cursor_visible_ = true;
  std::uint8_t attr_ = 0x07;
  int bells_ = 0;
  std::uint64_t change_count_ = 0;
};

}  // namespace taston
