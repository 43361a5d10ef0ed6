#include "fm/card.h"

#include "fm/blaster.h"
#include "fm/chip_set_up.h"
#include "ports/opl_timers.h"

namespace taston {

namespace {

constexpr std::uint16_t kAdlibPort = 0x388;
constexpr std::uint16_t kFirstBlasterPort = 0x200;
constexpr std::uint16_t kLastBlasterPort = 0x270;

// Waits for any key; a key that sends two codes is taken whole, so that its second code does
// not reach the key loop as a key of its own.
int wait_for_key(Console& con) {
  const int key = con.getch();
  if (key == 0) con.getch();
  return key;
}

void set_up_chip(FmChip& chip) {
  for (const RegisterValue& pair : kChipSetUp) chip.write_register(pair.reg, pair.value);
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
  con.printf("            \n           von 200hex bis 270hex getestet, sowie die 388hex");
  con.printf("            \n           getestet.");
  con.printf("          \n\n           Abbruch mit ESC !");
  con.printf("          \n\n           Sonst weiter mit einer beliebigen Taste !");
  return wait_for_key(con) == 27 ? 27 : 0;
}

}  // namespace

bool probe_chip(FmChip& chip) {
  using T = OplTimers;
  constexpr int kFlags = T::kStatusAny | T::kStatusTimer1 | T::kStatusTimer2;
  chip.write_register(T::kControlRegister, T::kControlMask1 | T::kControlMask2);
  chip.write_register(T::kControlRegister, T::kControlResetFlags);
  const int before = chip.read_status();
  chip.write_register(T::kPreset1Register, 0xFF);  // one 80 us step
  // Timer 1 started; 1 ms later it has run out.
  chip.write_register(T::kControlRegister, T::kControlMask2 | T::kControlStart1);
  const int after = chip.read_status();
  return (before & kFlags) == 0x00 && (after & kFlags) == (T::kStatusAny | T::kStatusTimer1);
}

std::uint8_t initon(FmChip& chip, const Environment& env) {
  chip.ioadr = blaster_address(env.get("BLASTER"));
  if (chip.ioadr != 0) {
    chip.datadr = static_cast<std::uint16_t>(chip.ioadr + 1);
    show_card_found(chip,
                    "\n\n\n\n\n\n\n                Soundkarte gefunden und initialisiert !!!");
    set_up_chip(chip);
    return 0;
  }

  chip.ioadr = kAdlibPort;
  chip.datadr = kAdlibPort + 1;
  while (!probe_chip(chip)) {
    if (chip.ioadr >= kAdlibPort) {
      chip.ioadr = kFirstBlasterPort;
    } else if (chip.ioadr < kLastBlasterPort) {
      chip.ioadr = static_cast<std::uint16_t>(chip.ioadr + 2);
    } else {
      return no_card_screen(chip.con);
    }
    chip.datadr = static_cast<std::uint16_t>(chip.ioadr + 1);
  }
  show_card_found(chip,
                  "\n\n\n\n\n\n\n                Eine funktionierende Soundkarte gefunden und "
                  "initialisiert !!!");
  set_up_chip(chip);
  return 0;
}

}  // namespace taston
