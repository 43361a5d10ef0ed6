#pragma once

#include <cstdint>

#include "time/clock.h"
#include "time/wall_clock.h"

namespace taston::test {

// The calendar moving with a test's clock: base_unix_us when that clock reads 0, in a fixed zone.
class FakeWallClock final : public WallClock {
 public:
  FakeWallClock(Clock& clock, std::int64_t base_unix_us, int utc_offset_s)
      : clock_(clock), base_unix_us_(base_unix_us), utc_offset_s_(utc_offset_s) {}
  WallTime now() override { return {base_unix_us_ + clock_.now_us(), utc_offset_s_}; }

 private:
  Clock& clock_;
  std::int64_t base_unix_us_;
  int utc_offset_s_;
};

}  // namespace taston::test
