/*
 * Checks the register table that vor fills, once as sound and once bit by bit. The first test
 * turns each symbol's key-on bytes back into hertz with channel_frequency_hz; the second compares
 * key-on with key-off bytes and looks at the entries past the sixteen tones.
 */
#include "fm/dtmf_table.h"

#include <gtest/gtest.h>

#include <cmath>

#include "chip/registers.h"
#include "fm/playback.h"

namespace taston {
namespace {

struct ToneCase {
  char symbol;
  double row_hz;     // as the chip sounds it
  double column_hz;  // likewise
  double nominal_row_hz;
  double nominal_column_hz;
};

constexpr ToneCase kTones[] = {
    {'1', 695.6, 1206.2, 697, 1209}, {'2', 695.6, 1333.6, 697, 1336},
    {'3', 695.6, 1474.7, 697, 1477}, {'A', 695.6, 1629.5, 697, 1633},
    {'4', 768.5, 1206.2, 770, 1209}, {'5', 768.5, 1333.6, 770, 1336},
    {'6', 768.5, 1474.7, 770, 1477}, {'B', 768.5, 1629.5, 770, 1633},
    {'7', 851.2, 1206.2, 852, 1209}, {'8', 851.2, 1333.6, 852, 1336},
    {'9', 851.2, 1474.7, 852, 1477}, {'C', 851.2, 1629.5, 852, 1633},
    {'*', 940.7, 1206.2, 941, 1209}, {'0', 940.7, 1333.6, 941, 1336},
    {'#', 940.7, 1474.7, 941, 1477}, {'D', 940.7, 1629.5, 941, 1633},
};

TEST(DtmfTable, EverySymbolSoundsItsRowAndColumnFrequency) {
  DtmfTable table;
  vor(table);
  for (const ToneCase& tone : kTones) {
    SCOPED_TRACE(tone.symbol);
    const int k = tone_index(static_cast<std::uint8_t>(tone.symbol));
    ASSERT_GE(k, 0);
    // The pause symbol maps to 16, which is inside the table's 20 entries but holds no tone, so
    // the bound is 16.
    ASSERT_LT(k, 16);
    const double row_hz = channel_frequency_hz(table.byte1[k], table.byte2[k]);
    const double column_hz = channel_frequency_hz(table.byte3[k], table.byte4[k]);
    // The expected values are rounded to one decimal, which puts them up to 0.05 Hz off.
    EXPECT_NEAR(row_hz, tone.row_hz, 0.05);
    EXPECT_NEAR(column_hz, tone.column_hz, 0.05);
    // Well inside the tolerance of a DTMF receiver (1.5 % of the nominal frequency).
    EXPECT_LT(std::abs(row_hz - tone.nominal_row_hz) / tone.nominal_row_hz, 0.015);
    EXPECT_LT(std::abs(column_hz - tone.nominal_column_hz) / tone.nominal_column_hz, 0.015);
  }
}

TEST(DtmfTable, KeyOnValuesSetTheKeyBitAndKeyOffValuesOnlyClearIt) {
  DtmfTable table;
  vor(table);
  for (int k = 0; k < 16; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(table.byte2[k] & Opl2::kKeyOn, Opl2::kKeyOn);
    EXPECT_EQ(table.byte4[k] & Opl2::kKeyOn, Opl2::kKeyOn);
    // For '1' byte2 is 0x33 and aus1 0x13: block 4 and the high F-number bits survive the key-off.
    EXPECT_EQ(table.aus1[k], table.byte2[k] & ~Opl2::kKeyOn);
    EXPECT_EQ(table.aus2[k], table.byte4[k] & ~Opl2::kKeyOn);
  }
  for (int k = 16; k < DtmfTable::kEntries; ++k) {
    EXPECT_EQ(table.byte1[k] | table.byte2[k] | table.byte3[k] | table.byte4[k] | table.aus1[k] |
                  table.aus2[k],
              0);
  }
}

}  // namespace
}  // namespace taston
