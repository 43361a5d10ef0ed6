#pragma once

#include <cstdint>

#include "opl2/operator.h"

namespace taston::opl2 {

// What one operator does in each sample of a stretch: a run of samples in which no register, no
// tremolo and no vibrato changes, so that only envelopes, phases and outputs move.
struct StretchStep {
  Operator* op;
  const std::int16_t* modulator;  // the output added to the phase (unless feedback)
  std::uint32_t increment;
  int attenuation;              // the envelope's addition; with a steady envelope its whole output
  std::uint8_t feedback_shift;  // 0: no feedback
  bool feedback;
  bool sign_only;      // envelope off: only a sine keeps its sign bit
  bool steady;         // the envelope holds: its output is the same every sample
  std::int8_t weight;  // outputs of the mix it feeds
};

}  // namespace taston::opl2
