#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "config/config_faults.h"
#include "config/config_locator.h"
#include "console/terminal_size.h"
#include "fm/play_options.h"
#include "fm/tone_watch.h"

namespace taston {

// What the program has to tell on standard error once its screen is gone: collected while the
// terminal is in raw mode (a line written then would land in the middle of the screen) and
// written, one line each, after the terminal is restored.
class ExitNotes {
 public:
  void add(std::string line) { lines_.push_back(std::move(line)); }
  const std::vector<std::string>& lines() const { return lines_; }
  // Each line as "taston: LINE".
  std::string text() const;
  void print(std::FILE* out) const;

 private:
  std::vector<std::string> lines_;
};

// The lines it gets, one function for each thing told.

// A configuration that was not found (naming the places searched) or could not be opened (with
// why_not_opened), always; a fault inside the file when the keys came from a pipe or file (at a
// terminal the operator read the screen's German lines).
void note_config_fault(ExitNotes& notes, const ConfigLocation& location, ConfigFault fault,
                       bool keys_from_terminal, const std::string& why_not_opened);

// The sound device did not open, so no card was found: the sound library's reason.
void note_no_device(ExitNotes& notes, const std::string& device_error);

// The recording could not be written to its end.
void note_recording_cut_short(ExitNotes& notes, const std::string& path, const std::string& why);

// A sequence the transmit time-out of time_out_ms cut: what of it was sent and what not.
void note_time_out_cut(ExitNotes& notes, int time_out_ms, const PlayOutcome& cut);

// A terminal smaller than the PC screen showed only part of it: after the end one line says the
// size the screen needs.
// A tone sent again after a stall cut it where some receivers take the piece as a digit.
void note_repeat_risk(ExitNotes& notes, const ToneWatch::RepeatRisk& risk);

void note_small_terminal(ExitNotes& notes, const TerminalSize& size);

}  // namespace taston
