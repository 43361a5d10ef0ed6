#pragma once

#include <string_view>

namespace taston {

// How the chip's samples are made while it is silent: skipped in closed form (the same samples
// and state as the full synthesis, at a small part of its cost) or synthesized in full.
enum class ChipPath { skip_silence, full };

// The path TASTON_CHIP or --chip asks for: "full", or "skip", unset or empty for the default;
// false for anything else.
inline bool chip_path_from_setting(const char* value, ChipPath& path) {
  const std::string_view setting = value ? value : "";
  if (setting.empty() || setting == "skip") {
    path = ChipPath::skip_silence;
  } else if (setting == "full") {
    path = ChipPath::full;
  } else {
    return false;
  }
  return true;
}

}  // namespace taston
