#pragma once

#include <string>

#include "config/config_faults.h"
#include "config/tables.h"
#include "console/console.h"

namespace taston {

void startup_message(Console& con);
// Below the start-up message: the rig has not answered yet.
void rig_awaited(Console& con, const std::string& place);
void title_box(Console& con);
// The menu text up to its '*' (or the end of the text, when it holds none).
void menue(Console& con, const ConfigTables& tables);
// The status line: the prompt, or the playing text with the cursor behind it for the echo.
void anzeig1(Console& con);
void anzeig2(Console& con);
void exit_screen(Console& con);

// A fault that ended the reading of the configuration: the screen cleared, the fault's lines,
// held for five seconds so that the operator can read them before the program ends.
void config_fault_screen(Console& con, ConfigFault fault);

}  // namespace taston
