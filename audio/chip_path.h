#pragma once

#include <string_view>

namespace taston {

// Which synthesis makes the chip's samples: the program's own OPL2 core (opl2/), which computes
// only what sounds, or libadplug's Nuked OPL3 synthesizing every sample in full, the oracle the
// core is held to (the same samples for every register stream the card can receive).
enum class ChipPath { core, full };

// The words TASTON_CHIP and --chip offer, in ChipPath's order.
inline constexpr const char* kChipPathWords[] = {"core", "full"};
// The core's name from when it was the library with its silences skipped, still taken so that
// stored settings keep working.
inline constexpr std::string_view kCoreFormerWord = "skip";

// The path a setting asks for: "core" (or "skip"), unset or empty for the core, "full"; false
// for anything else.
inline bool chip_path_from_setting(std::string_view setting, ChipPath& path) {
  if (setting.empty() || setting == kChipPathWords[0] || setting == kCoreFormerWord) {
    path = ChipPath::core;
  } else if (setting == kChipPathWords[1]) {
    path = ChipPath::full;
  } else {
    return false;
  }
  return true;
}
// The same for a variable as getenv() gives it (nullptr: unset).
inline bool chip_path_from_setting(const char* value, ChipPath& path) {
  return chip_path_from_setting(std::string_view(value ? value : ""), path);
}

}  // namespace taston
