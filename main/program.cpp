#include "main/program.h"

#include <memory>

#include "config/config_reader.h"
#include "fm/card.h"
#include "fm/chip.h"
#include "fm/playback.h"
#include "main/key_table.h"
#include "main/screens.h"

namespace taston {

namespace {

constexpr int kEsc = 27;

void key_loop(Console& con, FmChip& chip, const ConfigTables& tables) {
  std::uint8_t c = 0;
  for (;;) {
    if (c != 0) {
      anzeig2(con);
      tonausg(chip, tables, c);
    }
    anzeig1(con);
    c = 0;
    const int e = con.getch();
    if (e == 0) {
      con.getch();  // the second code of a function or cursor key
      continue;
    }
    if (e == kEsc) return;
    c = slot_for_key(e);
  }
}

}  // namespace

int run_program(Platform& platform) {
  Console& con = platform.con;
  auto tables = std::make_unique<ConfigTables>();
  FmChip chip(platform.bus, con);

  startup_message(con);
  const int i = ausl(*tables, con, platform.fs, platform.env);
  int status = 1;
  if (i == 0) {
    vor(chip.table);
    if (initon(chip, platform.env) != kEsc) {
      con.clrscr();
      title_box(con);
      menue(con, *tables);
      con._setcursortype(0);
      key_loop(con, chip, *tables);
      tonaus(chip);
    }
    status = 0;
  }
  exit_screen(con);
  con.present();
  return status;
}

}  // namespace taston
