#pragma once

#include <array>
#include <cstdint>

namespace taston {

// Register values that sound each DTMF symbol on two FM channels: channel 0 the row (low group)
// frequency, channel 1 the column (high group) frequency. Indexed by tone index (0 = D, 1-9,
// 10 = 0, 11 = *, 12 = #, 13-15 = A-C); entries 16-19 stay zero. The bits of the Axh and Bxh
// registers are drawn in chip/registers.h.
struct DtmfTable {
  static constexpr int kEntries = 20;

  std::array<std::uint8_t, kEntries> byte1{};  // A0h, channel 0
  std::array<std::uint8_t, kEntries> byte2{};  // B0h, channel 0, key on
  std::array<std::uint8_t, kEntries> aus1{};   // B0h, channel 0, key off
  std::array<std::uint8_t, kEntries> byte3{};  // A1h, channel 1
  std::array<std::uint8_t, kEntries> byte4{};  // B1h, channel 1, key on
  std::array<std::uint8_t, kEntries> aus2{};   // B1h, channel 1, key off
};

// Fills entries 0-15 of the table.
void vor(DtmfTable& table);

// The frequency a channel sounds for an Axh/Bxh pair: F-number x the chip rate / 2^(20 - block).
double channel_frequency_hz(std::uint8_t a_value, std::uint8_t b_value);

}  // namespace taston
