#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/charset.h"
#include "console/display.h"
#include "console/screen.h"
#include "console/terminal_caps.h"
#include "console/terminal_glyphs.h"
#include "console/terminal_writer.h"

namespace taston {

// Shows the screen model on a terminal at its top-left corner, sending only the cells that
// changed since the last frame. It never waits for the terminal (on a descriptor that does not
// block): while the terminal has not taken a frame, no new one is made; once it has, the next one
// is made from the newest picture, so the frames it could not take yet are coalesced into one.
// Every cell goes out as its code page 437 glyph in the terminal's character set (TerminalGlyphs),
// so no byte of the program's text reaches the terminal as a control.
// A terminal with fewer than 25 rows shows model rows 1 to R-1 and the model's last row on its
// own last row; the rows between are not shown. A terminal with fewer columns than the model
// shows the columns that fit. The model keeps its size whatever the terminal does.
// While the program is not the terminal's foreground job (continued in the background with bg),
// the terminal is the shell's: nothing is written to it, and once the program is in front again
// the whole picture is drawn anew.
class TerminalDisplay final : public Display {
 public:
  TerminalDisplay(int fd, TerminalCaps caps, int terminal_columns, int terminal_rows,
                  const Charset& charset = Charset());

  void present(Screen& screen) override;
  bool up_to_date() const override {
    return failed_ || (!hidden_ && !held_back_ && !writer_.pending());
  }
  // The last picture and a line end below it, so that the shell's prompt comes there: waits for
  // the terminal within the deadline. True when all of it went.
  bool finish(Screen& screen, OutputDeadline& deadline);
  // Reads the terminal's new size from fd (left as it was when fd does not tell).
  void terminal_resized() override;
  int columns() const override { return terminal_columns_; }
  // The terminal now has this size; the next frame draws everything.
  void set_terminal_size(int terminal_columns, int terminal_rows);
  // The terminal's picture is unknown (it was resized or cleared): the next frame draws it all.
  void invalidate() { picture_known_ = false; }
  // A write failed (the terminal is gone), or the capabilities cannot address every cell;
  // nothing more is written.
  bool failed() const { return failed_; }

  // The terminal row that shows a model row, or 0 when it is not shown.
  int terminal_row(int model_row) const;

 private:
  void build_attribute_sequences();
  void draw_cells(const Screen& screen);
  void place_cursor(const Screen& screen);
  // Another process group has the terminal in the foreground.
  bool in_background() const;

  int fd_;
  TerminalCaps caps_;
  TerminalGlyphs glyphs_;
  int terminal_columns_;
  int terminal_rows_;
  std::array<std::string, 128> attribute_sequences_{};  // by PC attribute, blink bit off

  // What the terminal shows now.
  bool picture_known_ = false;
  std::array<Cell, Screen::kMaxColumns * Screen::kRows> shown_{};
  int shown_attr_ = -1;                              // -1: unknown
  int shown_cursor_col_ = 0, shown_cursor_row_ = 0;  // 0: unknown
  bool shown_cursor_visible_ = true;

  bool failed_ = false;
  bool held_back_ = false;  // the model changed while the terminal had not taken the last frame
  bool hidden_ = false;     // the last present found the program in the background
  std::string frame_;
  TerminalWriter writer_;
};

// The ANSI colour number of a PC colour 0-7 (the PC puts blue at bit 0, ANSI red).
int ansi_colour(int pc_colour);

}  // namespace taston
