/*
 * Looks for a sound card and tells the operator the outcome on the console. The port given by the
 * environment is tried first, and the port search runs only when that yields nothing. Both ways of
 * finding a card lead to the same screen and then the same set-up, which starts only after the
 * operator has pressed a key.
 */
#include "main/card_screens.h"

#include "chip/ports.h"
#include "console/pc_keys.h"
#include "fm/card.h"

namespace taston {

namespace {

// Waits for any key; a key that sends two codes is taken whole, so that its second code does
// not reach the key loop as a key of its own.
int wait_for_key(Console& con) {
  const int key = con.getch();
  if (key == kExtendedKey) con.getch();
  return key;
}

void show_card_found(Console& con, const FmChip& chip, const char* first_line) {
  con.clrscr();
  con.printf("%s", first_line);
  // Behind the longer first line, 78 columns wide, these 12 spaces run past column 80, so the
  // address lands on row 10 instead of row 9.
  con.printf("            \n                I/O Adresse ist %X !",
             static_cast<unsigned>(chip.ioadr));
  con.printf("          \n\n                Weiter mit einer beliebigen Taste !");
  wait_for_key(con);
}

std::uint8_t no_card_screen(Console& con) {
  con.window(1, 1, 80, 25);
  con.clrscr();
  con.printf("\n\n\n\n\n\n\n           Keine funktionsf\x84hige Soundkarte gefunden !!!");
  con.printf("            \n           Es wurde nach einer Blaster-Karte gesucht und");
  con.printf("            \n           von %Xhex bis %Xhex getestet, sowie die %Xhex",
             unsigned{ChipPorts::kFirstSearched}, unsigned{ChipPorts::kLastSearched},
             unsigned{ChipPorts::kAdlibIndex});
  con.printf("            \n           getestet.");
  con.printf("          \n\n           Abbruch mit ESC !");
  con.printf("          \n\n           Sonst weiter mit einer beliebigen Taste !");
  // An extended key such as F7 counts as going on, like a letter.
  return wait_for_key(con) == kEscKey ? kEscKey : 0;
}

}  // namespace

std::uint8_t initon(FmChip& chip, Console& con, const Environment& env) {
  if (blaster_card(chip, env)) {
    show_card_found(con, chip,
                    "\n\n\n\n\n\n\n                Soundkarte gefunden und initialisiert !!!");
    set_up_chip(chip);
    return 0;
  }
  // A failed search leaves the last pair tried, 270h and 271h, in chip, and no set-up follows.
  if (!search_card(chip)) return no_card_screen(con);
  show_card_found(con, chip,
                  "\n\n\n\n\n\n\n                Eine funktionierende Soundkarte gefunden und "
                  "initialisiert !!!");
  set_up_chip(chip);
  return 0;
}

}  // namespace taston
