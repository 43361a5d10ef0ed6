#pragma once

#include <cstdio>
#include <string>

namespace taston::test {

// Rows of the program's screens as row_text() reads them back (trailing spaces dropped), for the
// tests that look for them on the screen.
inline const std::string kPromptRow =
    "                   Bitte jetzt Tontaste bet\x84tigen!  ESC- zum DOS";
inline const std::string kPlayingRow = "    Folgender Ton wird ausgegeben ==>";
inline const std::string kCreditRow =
    "           TASTON - DTMF-Wahltastensender auf dem FM-Chip. Auf Wiedersehen!";
inline const std::string kNoCardRow = "           Keine funktionsf\x84hige Soundkarte gefunden !!!";

// The card screen's row that tells the index port.
inline std::string address_row(unsigned port) {
  char row[64];
  std::snprintf(row, sizeof row, "                I/O Adresse ist %X !", port);
  return row;
}

}  // namespace taston::test
