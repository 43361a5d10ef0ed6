#include "main/screens.h"

namespace taston {

namespace {

enum Colour { kBlack = 0, kBlue = 1, kLightGrey = 7, kLightRed = 12, kWhite = 15 };

void status_line(Console& con) {
  con.window(1, 25, 80, 25);
  con.textcolor(kLightRed);
  con.textbackground(kBlue);
  con.clrscr();
}

}  // namespace

void startup_message(Console& con) {
  con.clrscr();
  con.printf("\n\n\n\n\n\n\n\n\n\n\n\n                Es wird \"TASTON.cfg\" ausgelesen.");
  con.printf("                      \n                Bitte etwas Geduld !");
}

void title_box(Console& con) {
  con.window(1, 1, 80, 3);
  con.textcolor(kWhite);
  con.textbackground(kBlue);
  con.clrscr();
  con.cprintf(" ******************************************************************************");
  con.cprintf(
      "\r\n *                    WAHLTAST-SENDUNG F\x9AR ALLGEMEINE ANWENDUNG               *");
  con.cprintf("\r\n ******************************************************************************");
}

void menue(Console& con, const ConfigTables& tables) {
  con.window(1, 4, 80, 24);
  con.textcolor(kBlack);
  con.textbackground(kLightGrey);
  con.clrscr();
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
  con.window(1, 1, 80, 25);
  con.textcolor(kLightGrey);
  con.textbackground(kBlack);
  con.clrscr();
  con.cprintf("\n\n\n\n\n\n\n\n\n\n\n\n           TASTON - DTMF-Wahltastensender auf dem FM-Chip. Auf Wiedersehen!");
}

}  // namespace taston
