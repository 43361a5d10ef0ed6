#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "chip/registers.h"
#include "fm/dtmf_table.h"

namespace taston {

// How long the chip needs after each access before it takes the next.
inline constexpr std::uint16_t kAccessWaitMs = 1;

// A register write of a tone: the register number to the index port, the access wait, the value
// to the data port, and the access wait again unless the tone's own wait follows at once.
struct ToneWrite {
  std::uint8_t reg = 0;
  std::uint8_t value = 0;
  bool wait_after = true;

  constexpr int ms() const { return (wait_after ? 2 : 1) * kAccessWaitMs; }
  bool operator==(const ToneWrite&) const = default;
};

// How long the first count of writes take, the access waits inside.
template <std::size_t N>
constexpr int writes_ms(const std::array<ToneWrite, N>& writes, std::size_t count = N) {
  int ms = 0;
  for (std::size_t i = 0; i < count; ++i) ms += writes[i].ms();
  return ms;
}
// From the first of writes until the value of writes[k] reaches the data port.
template <std::size_t N>
constexpr int ms_to_value(const std::array<ToneWrite, N>& writes, std::size_t k) {
  return writes_ms(writes, k) + kAccessWaitMs;
}

// A tone pair as the chip is told it: both channels' F-numbers and key-ons, the wait while it
// sounds, both key-offs, the silence after it. Channel 1's key-on and key-off are the last writes
// before a wait of their own, so they skip the trailing access wait: both channels then sound and
// fall silent for as long as each other.
struct ToneRecord {
  // on[kFirstKeyOn]: channel 0's key-on, where the tone begins.
  static constexpr std::size_t kFirstKeyOn = 2;

  std::array<ToneWrite, 4> on{};  // F-number low of channels 0 and 1, key-on of 0 and 1
  int sound_ms = 0;
  std::array<ToneWrite, 2> off{};  // key-off of channels 0 and 1
  int silence_ms = 0;

  // From the tone's first write until channel 0 keys on.
  constexpr int key_on_ms() const { return ms_to_value(on, kFirstKeyOn); }
  // From the key-offs' first write until channel 0 keys off.
  constexpr int key_off_ms() const { return ms_to_value(off, 0); }
  bool operator==(const ToneRecord&) const = default;
};

// The writes that sound tone index tt of table and key it off again (no waits yet).
constexpr ToneRecord tone_writes(const DtmfTable& table, int tt) {
  ToneRecord tone;
  tone.on = {{{Opl2::frequency_low(0), table.byte1[tt]},
              {Opl2::frequency_low(1), table.byte3[tt]},
              {Opl2::key_block_frequency(0), table.byte2[tt]},
              {Opl2::key_block_frequency(1), table.byte4[tt], false}}};
  tone.off = {{{Opl2::key_block_frequency(0), table.aus1[tt]},
               {Opl2::key_block_frequency(1), table.aus2[tt], false}}};
  return tone;
}

// Every tone's writes, their values aside.
inline constexpr ToneRecord kToneShape = tone_writes(DtmfTable{}, 0);

}  // namespace taston
