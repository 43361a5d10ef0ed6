/*
 * Adds an exit note with the needed and the actual size when the terminal has too few columns or
 * rows. The width asked for is the screen's maximum.
 */
#include "main/size_note.h"

#include <string>

#include "console/screen.h"

namespace taston {

void note_small_terminal(ExitNotes& notes, const TerminalSize& size) {
  if (size.columns >= Screen::kMaxColumns && size.rows >= Screen::kRows) return;
  notes.add("the screen needs a terminal of " + std::to_string(Screen::kMaxColumns) +
            " columns and " + std::to_string(Screen::kRows) + " rows; this one has " +
            std::to_string(size.columns) + " columns and " + std::to_string(size.rows) + " rows");
}

}  // namespace taston
