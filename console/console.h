#pragma once

#include <cstdint>
#include <cstdio>

#include "console/charset.h"
#include "console/display.h"
#include "console/key_source.h"
#include "console/screen.h"
#include "time/time_line.h"

namespace taston {

// The DOS console services the program is written against: text windows, colours, formatted
// output, the cursor, unechoed key reads and the millisecond wait.
class Console {
 public:
  // display may be null (nothing to draw on). redirected_stdout, when not null, receives printf
  // text instead of the screen, as when standard output is not the screen: in redirected_charset,
  // or as the program's own bytes when that is null.
  Console(Screen& screen, KeySource& keys, TimeLine& time, Display* display = nullptr,
          std::FILE* redirected_stdout = nullptr, const Charset* redirected_charset = nullptr);

  void window(int left, int top, int right, int bottom);
  void clrscr();
  void textcolor(int colour);
  void textbackground(int colour);
  void cprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void _setcursortype(int shape);  // 0 hides the cursor, anything else shows it
  // Shows the screen, then waits for one key code. A wait that blocked resyncs the time line.
  // The first call after a stop signal throws StopRequested instead.
  int getch();
  // Takes in the keys typed meanwhile (a beep for each the keyboard buffer drops), shows the
  // screen, then waits ms milliseconds on the time line. The first call after a stop
  // signal throws StopRequested, cutting its wait short; later calls wait as usual, so that the
  // chip can still be silenced at its own pace.
  void delay(std::uint16_t ms);

  // Draws what changed, and everything after the terminal changed its size; called before every
  // wait, whenever a signal wakes one, and at the end. It never waits for the terminal: what the
  // terminal cannot take yet follows at a later call, as the newest picture.
  void present();

  Screen& screen() { return screen_; }
  TimeLine& time() { return time_; }

 private:
  Screen& screen_;
  KeySource& keys_;
  TimeLine& time_;
  Display* display_;
  std::FILE* redirected_stdout_;
  const Charset* redirected_charset_;
  void throw_if_stop_requested();
  void take_typed_ahead();
  bool stop_pending() const;

  bool presented_ = false;  // nothing shown yet: the first present() always draws
  std::uint64_t presented_change_count_ = 0;
  bool stop_thrown_ = false;
};

}  // namespace taston
