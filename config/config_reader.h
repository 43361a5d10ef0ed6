#pragma once

#include <cstdint>

#include "config/config_faults.h"
#include "config/config_locator.h"
#include "config/environment.h"
#include "config/file_system.h"
#include "config/tables.h"

namespace taston {

// Finds TASTON.cfg beside the program file and reads it into tables. Returns kNone when all 28
// keys were read, else the fault that ended the reading, for the caller to show (its screen and
// its English line: config_fault_text). The file is closed by then, on every path.
ConfigFault ausl(ConfigTables& tables, FileSystem& fs, const Environment& env);

// The same for a file already located: the fault "not present" when it has no path or cannot be
// opened.
ConfigFault ausl(ConfigTables& tables, FileSystem& fs, const ConfigLocation& location);

}  // namespace taston
