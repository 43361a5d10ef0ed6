#include "fm/playback.h"

namespace taston {

namespace {

constexpr int kYellow = 14;
constexpr int kLightRed = 12;

}  // namespace

int tone_index(std::uint8_t symbol) {
  if (symbol >= '1' && symbol <= '9') return symbol - '0';
  switch (symbol) {
    case '0':
      return 10;
    case '*':
      return 11;
    case '#':
      return 12;
    case 'A':
      return 13;
    case 'B':
      return 14;
    case 'C':
      return 15;
    case 'D':
      return 0;
    case 'P':
      return kPauseSymbol;
    default:
      return -1;
  }
}

void tonausg(FmChip& chip, const ConfigTables& tables, std::uint8_t c) {
  Console& con = chip.con;
  PortBus& bus = chip.bus;
  const DtmfTable& table = chip.table;
  const auto& row = tables.t[c];

  con.textcolor(kYellow);
  for (int g = 0; g < kMaxSymbols; ++g) {
    const std::uint8_t t1 = row[g];
    if (t1 == '\r' || t1 == '\n' || t1 == ' ') break;
    const int tt = tone_index(t1);
    if (tt < 0) break;
    con.cprintf("%c", t1);
    if (tt == kPauseSymbol) {
      con.delay(static_cast<std::uint16_t>(tables.zp));
      continue;
    }
    // Channel 1's key-on and key-off are the last writes before a wait of their own, so they
    // skip the trailing 1 ms: both channels then sound and fall silent for the same tl and tp.
    chip.write_register(0xA0, table.byte1[tt]);
    chip.write_register(0xA1, table.byte3[tt]);
    chip.write_register(0xB0, table.byte2[tt]);
    bus.out(chip.ioadr, 0xB1);
    con.delay(1);
    bus.out(chip.datadr, table.byte4[tt]);
    con.delay(static_cast<std::uint16_t>(tables.tl));
    chip.write_register(0xB0, table.aus1[tt]);
    bus.out(chip.ioadr, 0xB1);
    con.delay(1);
    bus.out(chip.datadr, table.aus2[tt]);
    con.delay(static_cast<std::uint16_t>(tables.tp));
  }
  con.textcolor(kLightRed);
  con.delay(10);
}

}  // namespace taston
