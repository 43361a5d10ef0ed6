#include "fm/card.h"

#include "chip/ports.h"
#include "chip/registers.h"
#include "chip/set_up.h"
#include "console/pc_keys.h"
#include "fm/blaster.h"

namespace taston {

namespace {

// Waits for any key; a key that sends two codes is taken whole, so that its second code does
// not reach the key loop as a key of its own.
int wait_for_key(Console& con) {
  const int key = con.getch();
  if (key == kExtendedKey) con.getch();
  return key;
}

void set_up_chip(FmChip& chip) {
  for (const RegisterValue& pair : chip_set_up(chip.levels))
    chip.write_register(pair.reg, pair.value);
}

void show_card_found(FmChip& chip, const char* first_line) {
  Console& con = chip.con;
  con.clrscr();
  con.printf("%s", first_line);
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
  return wait_for_key(con) == kEscKey ? kEscKey : 0;
}

// The port pair BLASTER gives, taken without a test; false when it gives none.
bool blaster_card(FmChip& chip, const Environment& env) {
  chip.ioadr = blaster_address(env.get("BLASTER"));
  if (chip.ioadr == 0) return false;
  chip.datadr = ChipPorts::data_port(chip.ioadr);
  return true;
}

// The timer probe of 388h, then 200h-270h; false when no chip answered.
bool search_card(FmChip& chip) {
  chip.ioadr = ChipPorts::kAdlibIndex;
  chip.datadr = ChipPorts::data_port(chip.ioadr);
  while (!probe_chip(chip)) {
    if (chip.ioadr >= ChipPorts::kAdlibIndex) {
      chip.ioadr = ChipPorts::kFirstSearched;
    } else if (chip.ioadr < ChipPorts::kLastSearched) {
      chip.ioadr = static_cast<std::uint16_t>(chip.ioadr + ChipPorts::kSearchStep);
    } else {
      return false;
    }
    chip.datadr = ChipPorts::data_port(chip.ioadr);
  }
  return true;
}

}  // namespace

bool set_up_card(FmChip& chip, const Environment& env) {
  // Nobody sees a card screen here: BLASTER's address too must answer the probe, or a sequence
  // would be sent to no card and counted as sent.
  if (blaster_card(chip, env) ? !probe_chip(chip) : !search_card(chip)) return false;
  set_up_chip(chip);
  return true;
}

bool probe_chip(FmChip& chip) {
  constexpr int kFlags = Opl2::kStatusTimerFlags;
  chip.write_register(Opl2::kTimerControl, Opl2::kTimerMask1 | Opl2::kTimerMask2);
  chip.write_register(Opl2::kTimerControl, Opl2::kTimerResetFlags);
  const int before = chip.read_status();
  chip.write_register(Opl2::kTimer1Preset, 0xFF);  // one 80 us step
  // Timer 1 started; 1 ms later it has run out.
  chip.write_register(Opl2::kTimerControl, Opl2::kTimerMask2 | Opl2::kTimerStart1);
  const int after = chip.read_status();
  return (before & kFlags) == 0x00 && (after & kFlags) == (Opl2::kStatusAny | Opl2::kStatusTimer1);
}

std::uint8_t initon(FmChip& chip, const Environment& env) {
  if (blaster_card(chip, env)) {
    show_card_found(chip,
                    "\n\n\n\n\n\n\n                Soundkarte gefunden und initialisiert !!!");
    set_up_chip(chip);
    return 0;
  }
  if (!search_card(chip)) return no_card_screen(chip.con);
  show_card_found(chip,
                  "\n\n\n\n\n\n\n                Eine funktionierende Soundkarte gefunden und "
                  "initialisiert !!!");
  set_up_chip(chip);
  return 0;
}

}  // namespace taston
