#include "fm/card.h"

#include "chip/ports.h"
#include "chip/registers.h"
#include "chip/set_up.h"
#include "fm/blaster.h"

namespace taston {

void set_up_chip(FmChip& chip) {
  for (const RegisterValue& pair : chip_set_up(chip.levels))
    chip.write_register(pair.reg, pair.value);
}

bool blaster_card(FmChip& chip, const Environment& env) {
  chip.ioadr = blaster_address(env.get("BLASTER"));
  if (chip.ioadr == 0) return false;
  chip.datadr = ChipPorts::data_port(chip.ioadr);
  return true;
}

bool search_card(FmChip& chip) {
  chip.ioadr = ChipPorts::kAdlibIndex;
  chip.datadr = ChipPorts::data_port(chip.ioadr);
  while (!probe_chip(chip)) {
    if (chip.ioadr >= ChipPorts::kAdlibIndex) {
      chip.ioadr = ChipPorts::kFirstSearched;
    } else if (chip.ioadr < ChipPorts::kLastSearched) {
      chip.ioadr = static_cast<std::uint16_t>(chip.ioadr + ChipPorts::kSearchStep);
    } else {
      return false;
    }
    chip.datadr = ChipPorts::data_port(chip.ioadr);
  }
  return true;
}

bool set_up_card(FmChip& chip, const Environment& env) {
  // Nobody sees a card screen here: BLASTER's address too must answer the probe, or a sequence
  // would be sent to no card and counted as sent.
  if (blaster_card(chip, env) ? !probe_chip(chip) : !search_card(chip)) return false;
  set_up_chip(chip);
  return true;
}

// The order matters: both timers are masked and the flags cleared before the first status read, so
// that a flag seen in the second read comes from the timer started in between. A port stuck at one
// value fails, because the two reads must differ.
bool probe_chip(FmChip& chip) {
  constexpr int kFlags = Opl2::kStatusTimerFlags;
  chip.write_register(Opl2::kTimerControl, Opl2::kTimerMask1 | Opl2::kTimerMask2);
  chip.write_register(Opl2::kTimerControl, Opl2::kTimerResetFlags);
  const int before = chip.read_status();
  chip.write_register(Opl2::kTimer1Preset, 0xFF);  // one 80 us step
  // Timer 1 started; 1 ms later it has run out.
  chip.write_register(Opl2::kTimerControl, Opl2::kTimerMask2 | Opl2::kTimerStart1);
  const int after = chip.read_status();
  return (before & kFlags) == 0x00 && (after & kFlags) == (Opl2::kStatusAny | Opl2::kStatusTimer1);
}

}  // namespace taston
