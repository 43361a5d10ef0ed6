#include "console/terminal_display.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "console/terminal_size.h"

namespace taston {

int ansi_colour(int pc_colour) {
  // black, blue, green, cyan, red, magenta, brown, light grey
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[pc_colour & 7];
}

TerminalDisplay::TerminalDisplay(int fd, TerminalCaps caps, int terminal_columns, int terminal_rows,
                                 const Charset& charset)
    : fd_(fd),
      caps_(std::move(caps)),
      glyphs_(charset, caps_),
      terminal_columns_(std::max(terminal_columns, 1)),
      terminal_rows_(std::max(terminal_rows, 1)),
      writer_(fd) {
  build_attribute_sequences();
  // Without cursor addressing for every cell there is no way to draw.
  failed_ = caps_.move_to.size() != static_cast<std::size_t>(Screen::kRows * Screen::kMaxColumns);
}

void TerminalDisplay::terminal_resized() {
  TerminalSize size{terminal_columns_, terminal_rows_};
  read_terminal_size(fd_, size);
  set_terminal_size(size.columns, size.rows);
}

void TerminalDisplay::set_terminal_size(int terminal_columns, int terminal_rows) {
  terminal_columns_ = std::max(terminal_columns, 1);
  terminal_rows_ = std::max(terminal_rows, 1);
  // What the terminal kept of the old picture, and where, is its own business: all is drawn anew,
  // and on a terminal larger than the screen what lies beside and below it is cleared.
  invalidate();
}

int TerminalDisplay::terminal_row(int model_row) const {
  if (terminal_rows_ >= Screen::kRows) return model_row;
  if (model_row == Screen::kRows) return terminal_rows_;  // the status line stays in sight
  return model_row < terminal_rows_ ? model_row : 0;
}

void TerminalDisplay::build_attribute_sequences() {
  for (int attr = 0; attr < 128; ++attr) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    const bool bright = fg >= 8;
    std::string& out = attribute_sequences_[attr];
    if (caps_.colours >= 16) {
      // Colours set both every time: nothing else is left from an earlier cell.
      out =
          caps_.foreground[ansi_colour(fg) + (bright ? 8 : 0)] + caps_.background[ansi_colour(bg)];
    } else if (caps_.colours >= 8) {
      // Bold is the only way to the bright colours, and only sgr0 turns it off again.
      out = caps_.reset_attributes;
      if (bright) out += caps_.bold;
      out += caps_.foreground[ansi_colour(fg)] + caps_.background[ansi_colour(bg)];
    } else {
      // No colours: bright is bold and any background but black is reverse video.
      out = caps_.reset_attributes;
      if (bright) out += caps_.bold;
      if (bg != 0) out += caps_.reverse;
    }
  }
}

bool TerminalDisplay::in_background() const {
  const pid_t foreground = tcgetpgrp(fd_);
  return foreground > 0 && foreground != getpgrp();
}

void TerminalDisplay::present(Screen& screen) {
  if (failed_) {
    screen.take_bells();
    return;
  }
  // The shell's lines are on the terminal meanwhile: the picture is drawn whole once in front.
  hidden_ = in_background();
  if (hidden_) {
    screen.take_bells();
    picture_known_ = false;
    return;
  }
  // What the terminal shows is reckoned as sent: the next frame follows the last one whole.
  if (!writer_.flush()) {
    held_back_ = true;
    return;
  }
  frame_.clear();
  if (!picture_known_) {
    frame_ += caps_.reset_attributes;
    // The first picture on a terminal larger than the screen (at the start, after a new size or
    // after the program was stopped): the shell's text beside and below it goes.
    if (terminal_columns_ > Screen::kMaxColumns || terminal_rows_ > Screen::kRows) {
      frame_ += caps_.clear_whole;
    }
    shown_attr_ = -1;
    shown_cursor_col_ = 0;
    shown_cursor_row_ = 0;
  }
  draw_cells(screen);
  place_cursor(screen);
  for (int bells = screen.take_bells(); bells > 0; --bells) frame_ += caps_.ring_bell;
  picture_known_ = true;
  held_back_ = false;
  writer_.send(frame_);
  failed_ = writer_.failed();
}

bool TerminalDisplay::finish(Screen& screen, OutputDeadline& deadline) {
  for (;;) {
    present(screen);
    if (failed_) return false;
    if (hidden_) return true;  // ended in the background: the terminal is not the program's
    if (up_to_date()) break;
    if (!wait_writable(fd_, deadline)) return false;
  }
  writer_.send(caps_.reset_attributes + "\r\n");
  return writer_.drain(deadline) && !writer_.failed();
}

void TerminalDisplay::draw_cells(const Screen& screen) {
  const int columns = std::min(screen.columns(), terminal_columns_);
  // Where the terminal would scroll after writing its bottom-right cell, that cell is left out.
  const bool skip_bottom_right = caps_.auto_margins && !caps_.late_wrap;
  for (int row = 1; row <= Screen::kRows; ++row) {
    const int out_row = terminal_row(row);
    if (out_row == 0) continue;
    for (int col = 1; col <= columns; ++col) {
      const Cell& cell = screen.cell(col, row);
      Cell& shown = shown_[(row - 1) * Screen::kMaxColumns + (col - 1)];
      if (picture_known_ && cell == shown) continue;
      if (skip_bottom_right && out_row == terminal_rows_ && col == terminal_columns_) continue;
      if (col != shown_cursor_col_ || out_row != shown_cursor_row_) {
        frame_ += caps_.move(col, out_row);
      }
      const int attr = cell.attr & 0x7F;
      if (attr != shown_attr_) {
        glyphs_.end_run(frame_);
        frame_ += attribute_sequences_[attr];
        shown_attr_ = attr;
      }
      glyphs_.append(frame_, cell.ch);
      shown = cell;
      // After the last column the terminal's cursor is in a state of its own: move it next time.
      shown_cursor_col_ = col == terminal_columns_ ? 0 : col + 1;
      shown_cursor_row_ = out_row;
    }
  }
  glyphs_.end_run(frame_);
}

void TerminalDisplay::place_cursor(const Screen& screen) {
  const int row = terminal_row(screen.cursor_row());
  const int col = std::min(screen.cursor_col(), terminal_columns_);
  // A cursor on a row that is not shown is hidden; a hidden one is still moved, so that the
  // terminal's own cursor ends where the program left it.
  const bool visible = screen.cursor_visible() && row != 0;
  if (row != 0 && (col != shown_cursor_col_ || row != shown_cursor_row_)) {
    frame_ += caps_.move(col, row);
    shown_cursor_col_ = col;
    shown_cursor_row_ = row;
  }
  if (!picture_known_ || visible != shown_cursor_visible_) {
    frame_ += visible ? caps_.show_cursor : caps_.hide_cursor;
    shown_cursor_visible_ = visible;
  }
}

}  // namespace taston
