#pragma once

#include <array>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "console/screen.h"

namespace taston {

// What a terminal can do, with every string the console sends already expanded, read once from
// the terminal's terminfo description. Empty strings are capabilities the terminal lacks.
struct TerminalCaps {
  // Cursor addressing for rows 1-25 and columns 1-80 (1-based): move_to[(row - 1) * 80 + col - 1].
  std::vector<std::string> move_to;
  int colours = 0;                           // how many colours setaf/setab know
  std::array<std::string, 16> foreground{};  // setaf of ANSI colour n, where n < colours
  std::array<std::string, 8> background{};   // setab of ANSI colour n
  std::string reset_attributes;              // sgr0
  std::string clear_whole;                   // clear
  std::string bold;
  std::string reverse;
  std::string hide_cursor;  // civis
  std::string show_cursor;  // cnorm
  std::string ring_bell;    // bel
  std::string keypad_on;    // smkx
  std::string keypad_off;   // rmkx
  // The alternate character set: acsc's pairs of a VT100 line-drawing character and what the
  // terminal takes for it, enacs (where the terminal needs it) and smacs, and rmacs. Empty when
  // the terminal has none.
  std::string alternate_chars;
  std::string enter_alternate;
  std::string leave_alternate;
  bool auto_margins = false;      // am: writing the last column wraps...
  bool late_wrap = false;         // xenl: ...but only with the next character
  std::vector<KeySequence> keys;  // kf1-kf12, khome, kcuu1, kent, ... as the terminal sends them

  const std::string& move(int col, int row) const {
    return move_to[(row - 1) * Screen::kMaxColumns + (col - 1)];
  }
};

// Reads the terminfo description of `term` (the TERM variable when null) for the terminal on fd.
// False, with the reason in `error`, when no type is named (TERM unset or empty), there is no
// description or it cannot address the cursor.
bool load_terminal_caps(const char* term, int fd, TerminalCaps& caps, std::string& error);

}  // namespace taston
