/*
 * Keeps the cells, window, cursor and colours of a text screen and changes them through two output
 * paths. put stays inside the window and writes in the current colours, while put_tty uses the
 * whole screen and leaves each cell's colours alone. Both first offer the byte to
 * move_for_control, draw it if it is not a control byte, and then call settle_cursor. Between
 * those steps the cursor may stand one past an edge, so nothing may access its cell until it is
 * settled.
 */
#include "console/screen.h"

#include <algorithm>

namespace taston {

namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kBs = 0x08;

}  // namespace

// columns_ is declared before right_, so it is already set when right_ copies it.
Screen::Screen(int columns) : columns_(std::clamp(columns, 1, kMaxColumns)), right_(columns_) {}

void Screen::set_columns(int columns) {
  columns = std::clamp(columns, 1, kMaxColumns);
  if (columns == columns_) return;
  // Must be worked out before columns_ changes. When 60 columns widen to 80, a window ending at 60
  // still fits, and only this flag tells that it was the whole screen.
  const bool whole = left_ == 1 && top_ == 1 && right_ == columns_ && bottom_ == kRows;
  columns_ = columns;
  if (whole || right_ > columns_) {
    left_ = 1;
    top_ = 1;
    right_ = columns_;
    bottom_ = kRows;
  }
  cursor_col_ = std::clamp(cursor_col_, left_, right_);
  cursor_row_ = std::clamp(cursor_row_, top_, bottom_);
  ++change_count_;
}

void Screen::window(int left, int top, int right, int bottom) {
  // left >= 1, left <= right and right <= columns_ together bound both edges, and likewise for the
  // rows.
  if (left < 1 || top < 1 || right > columns_ || bottom > kRows || left > right || top > bottom) {
    return;
  }
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  cursor_col_ = left;
  cursor_row_ = top;
  ++change_count_;
}

void Screen::clrscr() {
  for (int row = top_; row <= bottom_; ++row) {
    for (int col = left_; col <= right_; ++col) at(col, row) = Cell{' ', attr_};
  }
  cursor_col_ = left_;
  cursor_row_ = top_;
  ++change_count_;
}

// Bit 7 (blink) stays clear: the screen runs with blinking off.
void Screen::textcolor(int colour) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (colour & 0x0F));
}

void Screen::textbackground(int colour) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x0F) | ((colour & 0x07) << 4));
}

bool Screen::move_for_control(std::uint8_t byte, int left) {
  switch (byte) {
    case kCr:
      cursor_col_ = left;
      return true;
    case kLf:
      // The column stays, and the row may become bottom + 1 until settle_cursor scrolls.
      ++cursor_row_;
      return true;
    case kBel:
      ++bells_;
      return true;
    case kBs:
      if (cursor_col_ > left) --cursor_col_;
      return true;
    default:
      return false;
  }
}

void Screen::put(std::uint8_t byte) {
  if (!move_for_control(byte, left_)) {
    at(cursor_col_, cursor_row_) = Cell{byte, attr_};
    ++cursor_col_;
  }
  settle_cursor(left_, top_, right_, bottom_, false);
  ++change_count_;
}

// The teletype writes the glyph only: the cell keeps its colours.
void Screen::put_tty(std::uint8_t byte) {
  if (!move_for_control(byte, 1)) {
    at(cursor_col_, cursor_row_).ch = byte;
    ++cursor_col_;
  }
  settle_cursor(1, 1, columns_, kRows, true);
  ++change_count_;
}

void Screen::set_cursor_visible(bool visible) {
  if (visible == cursor_visible_) return;
  cursor_visible_ = visible;
  ++change_count_;
}

void Screen::poke(int col, int row, Cell cell) {
  if (col < 1 || col > columns_ || row < 1 || row > kRows) return;
  at(col, row) = cell;
  ++change_count_;
}

int Screen::take_bells() {
  int bells = bells_;
  bells_ = 0;
  return bells;
}

void Screen::settle_cursor(int left, int top, int right, int bottom, bool tty) {
  // The wrap comes as soon as the last column has been written, not with the next character.
  if (cursor_col_ > right) {
    cursor_col_ = left;
    ++cursor_row_;
  }
  if (cursor_row_ > bottom) {
    // The row comes back first, because the colours below are read at the cursor and row 26 has no
    // cells.
    cursor_row_ = bottom;
    // The teletype blanks the new row in the colours found under the cursor; cprintf uses the
    // current colours.
    std::uint8_t fill_attr = tty ? at(cursor_col_, cursor_row_).attr : attr_;
    scroll_up(left, top, right, bottom, fill_attr);
  }
}

void Screen::scroll_up(int left, int top, int right, int bottom, std::uint8_t fill_attr) {
  // Going downwards, each row is copied before it is overwritten. A one-row area skips this loop
  // and is only blanked.
  for (int row = top; row < bottom; ++row) {
    for (int col = left; col <= right; ++col) at(col, row) = at(col, row + 1);
  }
  for (int col = left; col <= right; ++col) at(col, bottom) = Cell{' ', fill_attr};
}

}  // namespace taston
