#include "main/program.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "config/config_faults.h"
#include "config/config_file_reader.h"
#include "console/pc_keys.h"
#include "fm/card.h"
#include "fm/chip.h"
#include "fm/playback.h"
#include "main/screens.h"
#include "time/stop_request.h"

namespace taston {

namespace {

void unkey(const PttKeying* ptt) {
  if (ptt) ptt->transmitter.switch_off_now();
}

// The slot a key selects: '1'-'9' 1-9, '0' 10, '#' 11, '+' 12, 'A'-'L' (either case) 13-24;
// 0 for every other key.
std::uint8_t slot_for_key(int key) {
  if (key >= '1' && key <= '9') return static_cast<std::uint8_t>(key - '0');
  if (key == '0') return 10;
  if (key == '#') return 11;
  if (key == '+') return 12;
  if (key >= 'a' && key <= 'l') key -= 'a' - 'A';
  if (key >= 'A' && key <= 'L') return static_cast<std::uint8_t>(13 + key - 'A');
  return 0;
}

// Returns how many sequences the time-out cut.
int key_loop(Console& con, FmChip& chip, const ConfigTables& tables, const Platform& platform,
             std::vector<PlayOutcome>* cuts) {
  std::uint8_t c = 0;
  int cut = 0;
  for (;;) {
    if (c != 0) {
      anzeig2(con);
      PlayOutcome outcome = tonausg(chip, tables, c, platform.ptt, platform.play);
      if (outcome.cut) {
        ++cut;
        if (cuts != nullptr) cuts->push_back(std::move(outcome));
      }
    }
    anzeig1(con);
    c = 0;
    const int e = con.getch();
    if (e == kExtendedKey) {
      con.getch();  // the second code of a function or cursor key
      continue;
    }
    if (e == kEscKey) return cut;
    c = slot_for_key(e);
  }
}

// From the start-up message to the exit screen.
int run_flow(Console& con, FmChip& chip, Platform& platform, const ProgramStart& start) {
  auto tables = std::make_unique<ConfigTables>();
  if (start.card_sought != nullptr) *start.card_sought = false;
  startup_message(con);
  const ConfigLocation location =
      start.config != nullptr ? *start.config : config_beside_program(platform.fs, platform.env);
  const ConfigFault fault = ausl(*tables, platform.fs, location);
  if (start.config_fault != nullptr) *start.config_fault = fault;
  int status = 1;
  if (fault != ConfigFault::kNone) {
    config_fault_screen(con, fault);
  } else {
    vor(chip.table);
    status = 0;
    if (start.card_sought != nullptr) *start.card_sought = true;
    if (initon(chip, platform.env) != kEscKey) {
      con.clrscr();
      title_box(con);
      menue(con, *tables);
      con._setcursortype(0);
      const int cut = key_loop(con, chip, *tables, platform, start.cuts);
      tonaus(chip);
      unkey(platform.ptt);
      if (cut > 0) status = kTimeOutStatus;
    }
  }
  exit_screen(con);
  con.present();
  return status;
}

}  // namespace

int run_program(Platform& platform, const ProgramStart& start) {
  FmChip chip(platform.bus, platform.con);
  chip.levels = platform.levels;
  // Whatever an earlier run or another program left it at.
  unkey(platform.ptt);
  int status = 0;
  try {
    status = run_flow(platform.con, chip, platform, start);
  } catch (const StopRequested& stop) {
    // Stopped by a signal: the chip is silenced (once it has been found at all) and the program
    // ends without an exit screen.
    unkey(platform.ptt);
    if (chip.ioadr != 0) tonaus(chip);
    status = kSignalStatusBase + stop.signal_number;
  }
  // A transmitter that may still be keyed is a failure of its own; a signal's status stays, as
  // the shell has it.
  if (platform.ptt != nullptr && !platform.ptt->transmitter.finish() &&
      status < kSignalStatusBase) {
    status = kPttFailedStatus;
  }
  return status;
}

}  // namespace taston
