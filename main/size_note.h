#pragma once

#include "console/terminal_size.h"
#include "main/exit_notes.h"

namespace taston {

// A terminal smaller than the PC screen showed only part of it: after the end one line says the
// size the screen needs.
void note_small_terminal(ExitNotes& notes, const TerminalSize& size);

}  // namespace taston
