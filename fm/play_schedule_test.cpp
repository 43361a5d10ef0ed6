#include "fm/play_schedule.h"

#include <gtest/gtest.h>

#include <cstring>

#include "chip/registers.h"

namespace taston {
namespace {

using Kind = PlayStep::Kind;

// A tone broken off by a stall goes again from its first register write: never from its echo,
// so a symbol sent twice is shown once, and never from a write of the tone before.
TEST(PlaySchedule, ABrokenToneGoesAgainFromItsOwnFirstWriteAfterItsEcho) {
  std::array<std::uint8_t, ConfigTables::kRowBytes> row{};
  std::memcpy(row.data(), "1P#2", 4);
  DtmfTable table;
  vor(table);
  const std::vector<PlayStep> steps =
      play_schedule(row, {.tl = 100, .tp = 200, .zp = 1000}, table, PttTiming{200, 100});

  std::string again_for;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].kind != Kind::kAgainIfBroken) continue;
    const auto to = static_cast<std::size_t>(steps[i].to);
    ASSERT_GT(to, 0u);
    ASSERT_LT(to, i);
    EXPECT_EQ(steps[to - 1].kind, Kind::kEcho);
    EXPECT_EQ(steps[to].kind, Kind::kWrite);
    EXPECT_EQ(steps[to].reg, Opl2::frequency_low(0));
    const int tt = tone_index(steps[to - 1].value);
    EXPECT_EQ(steps[to].value, table.byte1[tt]);
    for (std::size_t k = to; k < i; ++k) EXPECT_NE(steps[k].kind, Kind::kEcho) << k;
    again_for += static_cast<char>(steps[to - 1].value);
  }
  EXPECT_EQ(again_for, "1#2");
}

}  // namespace
}  // namespace taston
