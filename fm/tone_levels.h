#pragma once

#include <string>

#include "chip/set_up.h"

namespace taston {

// Each tone of a pair at the carriers' full level, measured from the chip's samples (a sine
// whose peak is full scale being 0 dBFS).
inline constexpr double kLoudestToneDbfs = -18.0;
// One step of a carrier's total level.
inline constexpr double kLevelStepDb = 0.75;
// The quietest a tone can be: the total level's last step.
inline constexpr double kQuietestToneDbfs = kLoudestToneDbfs - 63 * kLevelStepDb;

// The carriers' levels for a low group tone of level_dbfs and a high group tone twist_db above
// it, each at the nearest step; false, and why in error ("the high group at -15 dBFS is beyond
// the chip, ..."), when the chip cannot give one of them.
bool tone_levels(double level_dbfs, double twist_db, ToneLevels& levels, std::string& error);

}  // namespace taston
