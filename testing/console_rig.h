#pragma once

#include <string>

#include "console/console.h"
#include "console/key_source.h"
#include "console/pc_colours.h"
#include "console/screen.h"
#include "main/console_play_host.h"
#include "testing/scripted_keys.h"
#include "testing/virtual_clock.h"
#include "time/clock.h"
#include "time/time_line.h"

namespace taston::test {

// A console on a virtual clock with scripted keys and no display, and the player's host on it.
struct ConsoleRig {
  explicit ConsoleRig(int columns = Screen::kMaxColumns, bool real_waits = true)
      : screen(columns), time(clock, real_waits), console(screen, keys, time), host(console) {}

  // The status line as the key loop leaves it for a sequence: row 25, light red on blue.
  void status_line() {
    console.window(1, 25, 80, 25);
    console.textbackground(kBlue);
    console.textcolor(kLightRed);
    console.clrscr();
  }

  VirtualClock clock;
  ScriptedKeys keys;
  Screen screen;
  TimeLine time;
  Console console;
  ConsolePlayHost host;
};

// The characters of one screen row, trailing spaces dropped.
inline std::string row_text(const Screen& screen, int row) {
  std::string text;
  for (int col = 1; col <= screen.columns(); ++col) {
    text.push_back(static_cast<char>(screen.cell(col, row).ch));
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace taston::test
