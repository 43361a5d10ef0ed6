#pragma once

#include <cstdint>

#include "console/console.h"
#include "console/pc_colours.h"
#include "fm/play_host.h"

namespace taston {

// The console as the player's host: its waits (the screen drawn, the keys typed ahead taken in,
// a stop signal thrown) and its cursor, where the symbols are echoed in yellow behind anzeig2.
class ConsolePlayHost final : public PlayHost {
 public:
  explicit ConsolePlayHost(Console& con) : con_(con) {}

  static constexpr std::uint8_t kEchoColour = kYellow;
  static constexpr std::uint8_t kEndColour = kLightRed;

  void delay(std::uint16_t ms) override { con_.delay(ms); }
  TimeLine& line() override { return con_.time(); }
  void begin_echo() override { con_.textcolor(kEchoColour); }
  void echo(std::uint8_t symbol) override { con_.cprintf("%c", symbol); }
  void end_echo() override { con_.textcolor(kEndColour); }

 private:
  Console& con_;
};

}  // namespace taston
