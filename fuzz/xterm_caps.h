#pragma once

#include "console/terminal_caps.h"

namespace taston {

// The capabilities of xterm-256color, read from terminfo on first use and kept for the whole
// fuzzing run. Aborts when the description is missing: the targets are meaningless without it.
const TerminalCaps& xterm_caps();

}  // namespace taston
