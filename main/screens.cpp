/*
 * Draws the program's fixed screens on an 80 by 25 console. The title takes rows 1 to 3, the menu
 * rows 4 to 24 and the status line row 25. Each area drawn leaves its window and colours set on
 * the console, so whatever is written next lands there until another area is cleared.
 */
#include "main/screens.h"

#include "console/pc_colours.h"

namespace taston {

namespace {

constexpr std::uint16_t kConfigFaultHoldMs = 5000;

// Each area of the screen is a window of its own, cleared in its colours before it is written.
void clear_area(Console& con, int left, int top, int right, int bottom, int text, int background) {
  // The order matters: clrscr works on the current window in the current colours, so both are set
  // first. Coordinates count from 1 and include the right and bottom edges.
  con.window(left, top, right, bottom);
  con.textcolor(text);
  con.textbackground(background);
  con.clrscr();
}

void status_line(Console& con) { clear_area(con, 1, 25, 80, 25, kLightRed, kBlue); }

}  // namespace

void startup_message(Console& con) {
  con.clrscr();
  con.printf("\n\n\n\n\n\n\n\n\n\n\n\n                Es wird \"TASTON.cfg\" ausgelesen.");
  con.printf("                      \n                Bitte etwas Geduld !");
}

void rig_awaited(Console& con, const std::string& place) {
  con.cprintf("\r\n\r\n                waiting for the rig at %s ...", place.c_str());
}

void title_box(Console& con) {
  clear_area(con, 1, 1, 80, 3, kWhite, kBlue);
  con.cprintf(" ******************************************************************************");
  // \x9A is the capital U umlaut in the PC's code page 437. A hex escape takes in every hex digit
  // behind it, so it ends here only because R is not one.
  con.cprintf(
      "\r\n *                    WAHLTAST-SENDUNG F\x9AR ALLGEMEINE ANWENDUNG               *");
  con.cprintf(
      "\r\n ******************************************************************************");
}

void menue(Console& con, const ConfigTables& tables) {
  clear_area(con, 1, 4, 80, 24, kBlack, kLightGrey);
  for (std::uint8_t ch : tables.men) {
    if (ch == '*' || ch == '\0') break;
    con.cprintf("%c", ch);
  }
}

void anzeig1(Console& con) {
  status_line(con);
  con.cprintf("                   Bitte jetzt Tontaste bet\x84tigen!  ESC- zum DOS");
}

void anzeig2(Console& con) {
  status_line(con);
  con.cprintf("    Folgender Ton wird ausgegeben ==>");
}

void exit_screen(Console& con) {
  clear_area(con, 1, 1, 80, 25, kLightGrey, kBlack);
  con.cprintf(
      "\n\n\n\n\n\n\n\n\n\n\n\n           TASTON - DTMF-Wahltastensender auf dem FM-Chip. Auf "
      "Wiedersehen!");
}

void config_fault_screen(Console& con, ConfigFault fault) {
  const ConfigFaultText& text = config_fault_text(fault);
  con.clrscr();
  for (const char* line : text.lines) {
    // A null ends a fault text that has fewer lines than the array holds. Each line is printed
    // through "%s", so a percent sign in it stays plain text.
    if (line == nullptr) break;
    if (text.print == FaultPrint::kCprintf) {
      con.cprintf("%s", line);
    } else {
      con.printf("%s", line);
    }
  }
  con.delay(kConfigFaultHoldMs);
}

}  // namespace taston
