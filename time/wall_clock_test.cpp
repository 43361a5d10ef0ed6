#include "time/wall_clock.h"

#include <gtest/gtest.h>

namespace taston {
namespace {

TEST(WallClock, LocalTimeIsWrittenInIso8601WithItsOffset) {
  struct Case {
    WallTime t;
    const char* text;
  };
  // 2027-01-04T16:50:42.123Z.
  constexpr std::int64_t kMoment = 1'799'081'442'123'456;
  const Case cases[] = {
      {{kMoment, 0}, "2027-01-04T16:50:42.123+00:00"},
      {{kMoment, 3600}, "2027-01-04T17:50:42.123+01:00"},
      {{kMoment, 5 * 3600 + 45 * 60}, "2027-01-04T22:35:42.123+05:45"},
      // Back across midnight, and a zone west of UTC by half hours.
      {{kMoment, -(17 * 3600 + 30 * 60)}, "2027-01-03T23:20:42.123-17:30"},
      {{-1'500, 0}, "1969-12-31T23:59:59.998+00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(iso8601_local(c.t), c.text) << c.t.unix_us;
}

TEST(WallClock, TheSystemClockGivesTheZonesOffset) {
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(SystemWallClock().now().utc_offset_s, 0);
  setenv("TZ", "IST-5:30", 1);  // POSIX form: no zone files needed
  tzset();
  EXPECT_EQ(SystemWallClock().now().utc_offset_s, 5 * 3600 + 30 * 60);
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace taston
