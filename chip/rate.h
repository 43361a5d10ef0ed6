#pragma once

namespace taston {

// The chip's sample rate: the card's 14.31818 MHz crystal divided by 288. The time line's stamps
// become samples of the chip's stream at this rate, and the recordings are made at it.
inline constexpr int kChipRateHz = 49716;

}  // namespace taston
