#include "fm/dtmf_table.h"

#include "chip/rate.h"
#include "chip/registers.h"

namespace taston {

namespace {

// Row frequencies on channel 0 (A0h, B0h).
constexpr std::uint8_t kRow697[2] = {0x95, 0x33};  // F-number 917, block 4: 695.6 Hz
constexpr std::uint8_t kRow770[2] = {0xF5, 0x33};  // 1013, block 4: 768.5 Hz
constexpr std::uint8_t kRow852[2] = {0x31, 0x36};  // 561, block 5: 851.2 Hz
constexpr std::uint8_t kRow941[2] = {0x6C, 0x36};  // 620, block 5: 940.7 Hz
// Column frequencies on channel 1 (A1h, B1h).
constexpr std::uint8_t kCol1209[2] = {0x1B, 0x37};  // 795, block 5: 1206.2 Hz
constexpr std::uint8_t kCol1336[2] = {0x6F, 0x37};  // 879, block 5: 1333.6 Hz
constexpr std::uint8_t kCol1477[2] = {0xCC, 0x37};  // 972, block 5: 1474.7 Hz
constexpr std::uint8_t kCol1633[2] = {0x19, 0x3A};  // 537, block 6: 1629.5 Hz

struct TonePair {
  const std::uint8_t* row;
  const std::uint8_t* column;
};

// In tone index order: D, 1-9, 0, *, #, A, B, C.
constexpr TonePair kPairs[16] = {
    {kRow941, kCol1633},  // D
    {kRow697, kCol1209},  // 1
    {kRow697, kCol1336},  // 2
    {kRow697, kCol1477},  // 3
    {kRow770, kCol1209},  // 4
    {kRow770, kCol1336},  // 5
    {kRow770, kCol1477},  // 6
    {kRow852, kCol1209},  // 7
    {kRow852, kCol1336},  // 8
    {kRow852, kCol1477},  // 9
    {kRow941, kCol1336},  // 0
    {kRow941, kCol1209},  // *
    {kRow941, kCol1477},  // #
    {kRow697, kCol1633},  // A
    {kRow770, kCol1633},  // B
    {kRow852, kCol1633},  // C
};

}  // namespace

void vor(DtmfTable& table) {
  for (int k = 0; k < 16; ++k) {
    table.byte1[k] = kPairs[k].row[0];
    table.byte2[k] = kPairs[k].row[1];
    table.byte3[k] = kPairs[k].column[0];
    table.byte4[k] = kPairs[k].column[1];
  }
  for (int k = 0; k < 16; ++k) {
    table.aus1[k] = table.byte2[k] & Opl2::kBlockFrequencyHigh;
    table.aus2[k] = table.byte4[k] & Opl2::kBlockFrequencyHigh;
  }
}

double channel_frequency_hz(std::uint8_t a_value, std::uint8_t b_value) {
  const int f_number = ((b_value & Opl2::kFrequencyHighBits) << 8) | a_value;
  const int block = (b_value >> Opl2::kBlockShift) & Opl2::kBlockBits;
  return f_number * static_cast<double>(kChipRateHz) / static_cast<double>(1 << (20 - block));
}

}  // namespace taston
