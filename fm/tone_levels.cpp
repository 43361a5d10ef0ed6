#include "fm/tone_levels.h"

#include <cmath>
#include <cstdio>

namespace taston {
namespace {

// "-18", "-26.25": as a user writes a level.
std::string decibels(double db) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", db);
  return text;
}

// The total level's steps for a tone of dbfs; -1 when none is near enough.
int level_steps(double dbfs) {
  const double steps = std::round((kLoudestToneDbfs - dbfs) / kLevelStepDb);
  return steps >= 0 && steps <= 63 ? static_cast<int>(steps) : -1;
}

}  // namespace

bool tone_levels(double level_dbfs, double twist_db, ToneLevels& levels, std::string& error) {
  const int low = level_steps(level_dbfs);
  const int high = level_steps(level_dbfs + twist_db);
  if (low >= 0 && high >= 0) {
    levels = ToneLevels{static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high)};
    return true;
  }
  error = std::string(low < 0 ? "a low group" : "a high group") + " at " +
          decibels(low < 0 ? level_dbfs : level_dbfs + twist_db) +
          " dBFS is beyond the chip, which gives " + decibels(kQuietestToneDbfs) + " to " +
          decibels(kLoudestToneDbfs) + " dBFS";
  return false;
}

}  // namespace taston
