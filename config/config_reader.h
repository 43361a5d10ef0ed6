#pragma once

#include <cstdint>

#include "config/config_faults.h"
#include "config/config_locator.h"
#include "config/environment.h"
#include "config/file_system.h"
#include "config/tables.h"
#include "console/console.h"

namespace taston {

// Finds TASTON.cfg beside the program file and reads it into tables. Returns 0 when all 28 keys
// were read, 1 after a fault that has been shown on the console for five seconds.
std::uint8_t ausl(ConfigTables& tables, Console& con, FileSystem& fs, const Environment& env);

// The same for a file already located: the fault "not present" when it has no path or cannot be
// opened. When fault is given, it is set to the fault shown (kNone after a success).
std::uint8_t ausl(ConfigTables& tables, Console& con, FileSystem& fs,
                  const ConfigLocation& location, ConfigFault* fault = nullptr);

}  // namespace taston
