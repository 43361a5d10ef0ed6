/*
 * Turns the events of a run into plain lines and writes them out together at the end. Each note
 * function adds one line to the ExitNotes it is given, or none where there is nothing to tell, and
 * no stream is touched until print is called. Lines keep the order of the calls, and the program's
 * prefix is put on only when text joins them.
 */
#include "main/exit_notes.h"

#include <cstdio>

#include "console/screen.h"

namespace taston {

std::string ExitNotes::text() const {
  std::string text;
  for (const std::string& line : lines_) text += "taston: " + line + "\n";
  return text;
}

void ExitNotes::print(std::FILE* out) const {
  const std::string all = text();
  std::fwrite(all.data(), 1, all.size(), out);
  std::fflush(out);
}

void note_config_fault(ExitNotes& notes, const ConfigLocation& location, ConfigFault fault,
                       bool keys_from_terminal, const std::string& why_not_opened) {
  if (fault == ConfigFault::kNone) return;
  if (fault == ConfigFault::kFileMissing) {
    // A path that is set means a file was chosen but did not open; without one, the search itself
    // came up empty and its places are listed.
    if (location.path) {
      notes.add("cannot open the configuration file " + *location.path +
                (why_not_opened.empty() ? "" : ": " + why_not_opened));
      return;
    }
    std::string places;
    for (const std::string& place : location.searched) {
      places += (places.empty() ? "" : ", ") + place;
    }
    notes.add(std::string("no ") + kConfigFileName +
              " (in any letter case) found; searched: " + places);
    return;
  }
  // Tested after the missing-file case, so that case is told at a terminal too.
  if (keys_from_terminal) return;
  notes.add("fault in the configuration file " + location.path.value_or(kConfigFileName) + ": " +
            config_fault_text(fault).english);
}

void note_no_device(ExitNotes& notes, const std::string& device_error) {
  notes.add("no sound card, since the sound device did not open: " + device_error);
}

void note_recording_cut_short(ExitNotes& notes, const std::string& path, const std::string& why) {
  notes.add("the recording " + path + " could not be written completely (" + why +
            "); it holds the sound up to there");
}

void note_time_out_cut(ExitNotes& notes, int time_out_ms, const PlayOutcome& cut) {
  // Whole seconds, rounded down: 30000 ms reads as 30 s.
  const std::string what = "the transmit time-out of " + std::to_string(time_out_ms / 1000) +
                           " s cut the sequence " + cut.sequence;
  // sent is taken as the beginning of sequence, so equal lengths mean no symbol is left over. With
  // 03012 sent of 0301234567, the substr below starts at 5 and gives 34567.
  if (cut.sent.size() >= cut.sequence.size()) {
    notes.add(what + (cut.in_tone ? " in its last tone" : " in its PTT tail") +
              ", every symbol sent");
  } else {
    notes.add(what + " after " + (cut.sent.empty() ? "nothing" : cut.sent) + ": " +
              cut.sequence.substr(cut.sent.size()) + " not sent");
  }
}

void note_repeat_risk(ExitNotes& notes, const ToneWatch::RepeatRisk& risk) {
  // Rounded down to milliseconds, then split into minutes, seconds and the rest: 61234567 us
  // becomes 61234 ms and prints as 1:01.234.
  const std::int64_t ms = risk.cut_at_us / 1000;
  char at[32];
  std::snprintf(at, sizeof at, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  notes.add("the symbol " + std::string(1, static_cast<char>(risk.symbol)) + " at " + at +
            " was cut by a stall after " + std::to_string(risk.sounded_us / 1000) +
            " ms and sent again: a receiver may have taken it twice");
}

void note_small_terminal(ExitNotes& notes, const TerminalSize& size) {
  // A terminal of exactly the needed size gets no note; falling short in one direction is enough
  // for one.
  if (size.columns >= Screen::kMaxColumns && size.rows >= Screen::kRows) return;
  notes.add("the screen needs a terminal of " + std::to_string(Screen::kMaxColumns) +
            " columns and " + std::to_string(Screen::kRows) + " rows; this one has " +
            std::to_string(size.columns) + " columns and " + std::to_string(size.rows) + " rows");
}

}  // namespace taston
