#pragma once

#include <string>

#include "config/config_faults.h"
#include "config/config_locator.h"
#include "main/exit_notes.h"

namespace taston {

// The lines standard error gets about the faults of a run, once the terminal is restored.

// A configuration that was not found (naming the places searched) or could not be opened, always;
// a fault inside the file when the keys came from a pipe or file (at a terminal the operator
// read the screen's German lines).
void note_config_fault(ExitNotes& notes, const ConfigLocation& location, ConfigFault fault,
                       bool keys_from_terminal);

// The sound device did not open, so no card was found: the sound library's reason.
void note_no_device(ExitNotes& notes, const std::string& device_error);

// The recording could not be written to its end.
void note_recording_cut_short(ExitNotes& notes, const std::string& path, const std::string& why);

}  // namespace taston
