#pragma once

#include "config/tables.h"
#include "console/console.h"

namespace taston {

void startup_message(Console& con);
void title_box(Console& con);
// The menu text up to its '*' (or the end of the text, when it holds none).
void menue(Console& con, const ConfigTables& tables);
// The status line: the prompt, or the playing text with the cursor behind it for the echo.
void anzeig1(Console& con);
void anzeig2(Console& con);
void exit_screen(Console& con);

}  // namespace taston
