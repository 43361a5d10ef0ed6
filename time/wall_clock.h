#pragma once

#include <cstdint>
#include <string>

namespace taston {

// A moment of the calendar: microseconds since the Unix epoch, and the local time's offset from
// UTC at that moment (seconds east).
struct WallTime {
  std::int64_t unix_us = 0;
  int utc_offset_s = 0;
};

// The calendar's clock, as a seam: what a log stamps its lines with. Tests fix it to the virtual
// clock.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual WallTime now() = 0;
};

// CLOCK_REALTIME in the local time zone (TZ, else the system's).
class SystemWallClock final : public WallClock {
 public:
  WallTime now() override;
};

// The local time of t in ISO 8601 to the millisecond, with its offset:
// 2027-01-04T17:50:42.123+01:00.
std::string iso8601_local(const WallTime& t);

}  // namespace taston
