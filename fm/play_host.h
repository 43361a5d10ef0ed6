#pragma once

#include <cstdint>

#include "time/time_line.h"

namespace taston {

// What the program's side of the card plays against, given by the program around it: the waits
// on the machine's time line and the place the symbols it sends are echoed. The program's
// console gives both (main/console_play_host.h), whose waits also draw the screen, take in the
// keys typed meanwhile and end at a stop signal.
class PlayHost {
 public:
  virtual ~PlayHost() = default;

  // Moves the line on by exactly ms, waiting for it.
  virtual void delay(std::uint16_t ms) = 0;
  // The line the waits move: its now, and the tones spanned on it.
  virtual TimeLine& line() = 0;

  // A sequence's echo: begun, each symbol as it is played, ended.
  virtual void begin_echo() = 0;
  virtual void echo(std::uint8_t symbol) = 0;
  virtual void end_echo() = 0;
};

}  // namespace taston
