#include "fm/card.h"

#include "fm/blaster.h"

namespace taston {

namespace {

struct RegisterValue {
  std::uint8_t reg;
  std::uint8_t value;
};

// Channels 0 and 1 as near-pure sines: each carrier at full level, phase-modulated by a fully
// attenuated modulator.
//   20-35  t-v-s-k-mmmm  tremolo, vibrato, sustain, key scaling, frequency multiplier
//   40-55  kk-llllll     key scale level, total level (attenuation)
//   60-75  aaaa-dddd     attack rate, decay rate
//   80-95  ssss-rrrr     sustain level, release rate
constexpr RegisterValue kSetUp[20] = {
    {0x20, 0x01}, {0x40, 0xFF}, {0x60, 0xA0}, {0x80, 0x7B}, {0xA0, 0xFF},  // channel 0 modulator
    {0x23, 0x01}, {0x43, 0x00}, {0x63, 0xA0}, {0x83, 0x7B}, {0xB0, 0x1F},  // channel 0 carrier
    {0x21, 0x01}, {0x41, 0xFF}, {0x61, 0xA0}, {0x81, 0x7B}, {0xA1, 0xFF},  // channel 1 modulator
    {0x24, 0x01}, {0x44, 0x00}, {0x64, 0xA0}, {0x84, 0x7B}, {0xB1, 0x1F},  // channel 1 carrier
};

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
  chip.write_register(0x04, 0x60);
  chip.write_register(0x04, 0x80);
  for (const RegisterValue& pair : kSetUp) chip.write_register(pair.reg, pair.value);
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
  chip.write_register(0x04, 0x60);  // both timers masked
  chip.write_register(0x04, 0x80);  // timer flags reset
  const int before = chip.read_status();
  chip.write_register(0x02, 0xFF);  // timer 1: one 80 us step
  chip.write_register(0x04, 0x21);  // timer 1 started; 1 ms later it has run out
  const int after = chip.read_status();
  return (before & 0xE0) == 0x00 && (after & 0xE0) == 0xC0;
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
