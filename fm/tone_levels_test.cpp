/*
 * Checks the conversion from dBFS to total level steps at its rounding edges and at both ends of
 * its range, then the refusals with their full message. The last test passes such steps to
 * chip_set_up and compares the result with kChipSetUp entry by entry.
 */
#include "fm/tone_levels.h"

#include <gtest/gtest.h>

namespace taston {
namespace {

TEST(ToneLevels, EachGroupAtTheNearestStepOfTheCarriersTotalLevel) {
  // Steps are (-18 - dBFS) / 0.75, rounded: -18.374 gives 0.499 and so 0, -18.376 gives 0.501 and
  // so 1.
  struct Case {
    double level_dbfs, twist_db;
    int low, high;
  } cases[] = {
      {-18, 0, 0, 0},      {-30, 0, 16, 16},   {-26, 0, 11, 11},  // -26.25: 10.67 steps
      {-30, 2, 16, 13},    {-30, -3, 16, 20},  {-17.7, 0, 0, 0},  // nearer 0 than -1
      {-65.25, 0, 63, 63}, {-65.5, 0, 63, 63}, {-20, 2, 3, 0},
      {-18.374, 0, 0, 0},  {-18.376, 0, 1, 1},
  };
  for (const Case& c : cases) {
    // 99 lies outside the steps 0 to 63, so a success that left levels unwritten would fail the
    // comparison.
    ToneLevels levels{99, 99};
    std::string error;
    ASSERT_TRUE(tone_levels(c.level_dbfs, c.twist_db, levels, error)) << c.level_dbfs << error;
    EXPECT_EQ(levels,
              (ToneLevels{static_cast<std::uint8_t>(c.low), static_cast<std::uint8_t>(c.high)}))
        << c.level_dbfs << " " << c.twist_db;
  }
}

TEST(ToneLevels, ALevelTheChipCannotGiveIsRefusedNamingTheGroup) {
  // These round just past the ends: -17.6 gives -0.53 and so -1, -65.7 gives 63.6 and so 64.
  struct Case {
    double level_dbfs, twist_db;
    const char* error;
  } cases[] = {
      {-17.6, 0, "a low group at -17.6 dBFS is beyond the chip, which gives -65.25 to -18 dBFS"},
      {-65.7, 0, "a low group at -65.7 dBFS is beyond the chip, which gives -65.25 to -18 dBFS"},
      {-18, 2, "a high group at -16 dBFS is beyond the chip, which gives -65.25 to -18 dBFS"},
      {-60, -10, "a high group at -70 dBFS is beyond the chip, which gives -65.25 to -18 dBFS"},
  };
  for (const Case& c : cases) {
    // Nonzero and unequal, so that a refusal that wrote either level would show.
    ToneLevels levels{5, 6};
    std::string error;
    EXPECT_FALSE(tone_levels(c.level_dbfs, c.twist_db, levels, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(levels, (ToneLevels{5, 6}));
  }
}

TEST(ToneLevels, TheSetUpAtFullLevelIsTheChipsOwnAndOnlyTheCarriersLevelsChange) {
  EXPECT_EQ(chip_set_up({}), kChipSetUp);
  const auto quiet = chip_set_up({16, 13});
  // Counted because the loop alone would also pass if no entry changed.
  int changed = 0;
  for (std::size_t i = 0; i < kChipSetUp.size(); ++i) {
    if (quiet[i] == kChipSetUp[i]) continue;
    ++changed;
    EXPECT_TRUE(quiet[i] == (RegisterValue{Opl2::kLevels + Opl2::carrier(0), 16}) ||
                quiet[i] == (RegisterValue{Opl2::kLevels + Opl2::carrier(1), 13}))
        << i;
  }
  EXPECT_EQ(changed, 2);
}

}  // namespace
}  // namespace taston
