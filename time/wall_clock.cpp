/*
 * Reads the real-time clock with the zone offset in force at that instant, and formats such a pair
 * without consulting the zone again.
 */
#include "time/wall_clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace taston {

namespace {

constexpr std::int64_t kUsPerSecond = 1'000'000;

// Rounded towards the past, so that a moment before 1970 keeps its second.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

}  // namespace

WallTime SystemWallClock::now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  WallTime t;
  t.unix_us = static_cast<std::int64_t>(ts.tv_sec) * kUsPerSecond + ts.tv_nsec / 1000;
  tm local{};
  // If the conversion fails, the offset stays 0 and the moment reads as UTC.
  if (localtime_r(&ts.tv_sec, &local) != nullptr)
    t.utc_offset_s = static_cast<int>(local.tm_gmtoff);
  return t;
}

std::string iso8601_local(const WallTime& t) {
  // The offset goes in here, so gmtime_r below yields local fields.
  const std::int64_t local_us = t.unix_us + std::int64_t{t.utc_offset_s} * kUsPerSecond;
  const time_t seconds = static_cast<time_t>(floor_div(local_us, kUsPerSecond));
  // The floored second keeps this within 0 to 999: -1500 us gives second -1 and 998 ms.
  const int ms = static_cast<int>((local_us - std::int64_t{seconds} * kUsPerSecond) / 1000);
  tm fields{};
  gmtime_r(&seconds, &fields);
  // The sign is printed separately: -63000 s becomes 1050 min, then -17:30.
  const int offset_min = std::abs(t.utc_offset_s) / 60;
  char text[96];  // room for any year the fields can hold
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d",
                fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                fields.tm_min, fields.tm_sec, ms, t.utc_offset_s < 0 ? '-' : '+', offset_min / 60,
                offset_min % 60);
  return text;
}

}  // namespace taston
