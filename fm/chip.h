#pragma once

#include <cstdint>

#include "chip/set_up.h"
#include "fm/dtmf_table.h"
#include "fm/play_host.h"
#include "fm/tone_watch.h"
#include "fm/tone_writes.h"
#include "ports/port_bus.h"

namespace taston {

// The program's only contact with the FM chip: the port pair, the register write rule and the
// DTMF register table.
struct FmChip {
  FmChip(PortBus& bus_, PlayHost& host_) : bus(bus_), host(host_) {}

  // How long a tone's writes take before its wait: all of them are made before it sounds.
  static constexpr int kToneWritesMs = writes_ms(kToneShape.on);
  // Register number to the index port, kAccessWaitMs, value to the data port, kAccessWaitMs.
  void write_register(std::uint8_t reg, std::uint8_t value);
  std::uint8_t read_status() { return bus.in(ioadr); }

  PortBus& bus;
  PlayHost& host;            // what the register waits are spent on
  std::uint16_t ioadr = 0;   // index port; reads back the status byte
  std::uint16_t datadr = 0;  // data port, always ioadr + 1
  DtmfTable table;
  ToneLevels levels;  // the carriers' levels the set-up writes
  // The tone, stall and resend policy the player keeps to for the session (its repeat risks
  // read after the end); none: the player keeps one of its own for each sequence.
  ToneWatch* tones = nullptr;
};

// Keys both channels off (and clears their block and F-number high bits).
void tonaus(FmChip& chip);

}  // namespace taston
