#pragma once

#include "time/device_reports.h"
#include "time/line_progress.h"

namespace taston {

class TimeLine;

// What the sound's threads hold of the time line: the line itself only to read (its clock, where
// it stands), the progress it publishes, which they wait on, and the device's reports, which
// they write. Made by whoever holds the line to change it, never from a line held as const.
struct LineLink {
  LineLink(
      TimeLine& time_line);  // NOLINT(google-explicit-constructor): a line is handed on as its link

  const TimeLine& line;
  LineProgress& progress;
  DeviceReports& reports;
};

}  // namespace taston
