#pragma once

#include <string>

namespace taston::nuked {

// The silent skip tried against OPL3_Generate of the library the program runs with, on a few
// states of its own: another library version that computes silence differently is caught here
// and the program keeps to the full synthesis.
struct SelfCheck {
  bool agrees = false;
  std::string report;  // what differed, empty when it agrees
};

SelfCheck check_skip_against_library();

}  // namespace taston::nuked
