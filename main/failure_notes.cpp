/*
 * Turns the faults of a run into lines for ExitNotes, which adds the prefix and line end when it
 * writes them. The configuration function may add nothing, depending on the fault and the key
 * source; the other two add a line on every call, so their callers decide whether there is a
 * fault.
 */
#include "main/failure_notes.h"

namespace taston {

void note_config_fault(ExitNotes& notes, const ConfigLocation& location, ConfigFault fault,
                       bool keys_from_terminal) {
  if (fault == ConfigFault::kNone) return;
  if (fault == ConfigFault::kFileMissing) {
    if (location.path) {
      notes.add("cannot open the configuration file " + *location.path);
      return;
    }
    std::string places;
    for (const std::string& place : location.searched) {
      // The separator depends on places being empty, so "/a" and "/b" give "/a, /b".
      places += (places.empty() ? "" : ", ") + place;
    }
    notes.add(std::string("no ") + kConfigFileName +
              " (in any letter case) found; searched: " + places);
    return;
  }
  // Only faults inside the file get this far.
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

}  // namespace taston
