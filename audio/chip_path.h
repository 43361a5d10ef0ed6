#pragma once

#include <string_view>

namespace taston {

// Which synthesis makes the chip's samples: the program's own OPL2 core (opl2/), which computes
// only what sounds, or libadplug's Nuked OPL3 synthesizing every sample in full, the oracle the
// core is held to (the same samples for every register stream the card can receive).
enum class ChipPath { core, full };

// The path TASTON_CHIP or --chip asks for: "full", or "skip", unset or empty for the core (the
// name is the one from when the core was the library with its silences skipped); false for
// anything else.
inline bool chip_path_from_setting(const char* value, ChipPath& path) {
  const std::string_view setting = value ? value : "";
  if (setting.empty() || setting == "skip") {
    path = ChipPath::core;
  } else if (setting == "full") {
    path = ChipPath::full;
  } else {
    return false;
  }
  return true;
}

}  // namespace taston
