#include "main/program.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/config_faults.h"
#include "config/config_file_reader.h"
#include "console/pc_keys.h"
#include "fm/card.h"
#include "fm/chip.h"
#include "fm/play_schedule.h"
#include "fm/playback.h"
#include "main/card_screens.h"
#include "main/console_play_host.h"
#include "main/screens.h"
#include "process/stop_request.h"
#include "rig/ptt_worker.h"

namespace taston {

std::uint8_t slot_for_key(int key) {
  if (key >= '1' && key <= '9') return static_cast<std::uint8_t>(key - '0');
  if (key == '0') return 10;
  if (key == '#') return 11;
  if (key == '+') return 12;
  if (key >= 'a' && key <= 'l') key -= 'a' - 'A';
  if (key >= 'A' && key <= 'L') return static_cast<std::uint8_t>(13 + key - 'A');
  return 0;
}

char key_for_slot(std::uint8_t slot) {
  if (slot >= 1 && slot <= 9) return static_cast<char>('0' + slot);
  if (slot == 10) return '0';
  if (slot == 11) return '#';
  if (slot == 12) return '+';
  return static_cast<char>('A' + slot - 13);
}

namespace {

void unkey(const PttKeying* ptt) {
  if (ptt) ptt->transmitter.switch_off_now();
}

// The row of t that --send's symbols are played from: past the 24 slots, which the file fills.
constexpr std::uint8_t kSendRow = 25;

// How long a log waits for the rig to answer a sequence's PTT changes.
constexpr std::chrono::milliseconds kPttAnswerWait = PttWorker::kStopLimit;

// The symbols row c plays, as the playback takes them.
std::string played_symbols(const ConfigTables& tables, std::uint8_t c) {
  std::string symbols;
  for (int g = 0; g < kMaxSymbols && tone_index(tables.t[c][g]) >= 0; ++g) {
    symbols.push_back(static_cast<char>(tables.t[c][g]));
  }
  return symbols;
}

// Plays row c, and with a log tells it once it has ended (a row that plays nothing, nothing;
// one the time-out cut, as far as it went, and as cut).
PlayOutcome play_row(Console& con, FmChip& chip, const ConfigTables& tables, std::uint8_t c,
                     const std::string& key, const Platform& platform, SentLog* log) {
  const PttKeying* ptt = platform.ptt;
  if (log == nullptr) return tonausg(chip, tables, c, ptt, platform.play);
  // What the rig made of earlier changes is no part of this sequence.
  if (ptt) ptt->transmitter.answers(std::chrono::milliseconds(0));
  SentRecord record;
  record.began = log->now();
  record.key = key;
  record.sequence = played_symbols(tables, c);
  const std::int64_t from_us = con.time().now_us();
  PlayOutcome outcome = tonausg(chip, tables, c, ptt, platform.play);
  record.duration_ms = (con.time().now_us() - from_us + 500) / 1000;
  if (record.sequence.empty()) return outcome;
  if (outcome.cut) {
    record.cut = true;
    record.sequence = outcome.sent;
    record.not_sent = outcome.sequence.substr(outcome.sent.size());
  }
  PttAnswers answers;
  if (ptt) answers = ptt->transmitter.answers(kPttAnswerWait);
  tell_ptt(ptt ? &answers : nullptr, kPttAnswerWait, record);
  log->sent(record);
  return outcome;
}

// Returns how many sequences the time-out cut.
int key_loop(Console& con, FmChip& chip, const ConfigTables& tables, const Platform& platform,
             const ProgramStart& start) {
  std::uint8_t c = 0;
  int cut = 0;
  for (;;) {
    if (c != 0) {
      anzeig2(con);
      PlayOutcome outcome =
          play_row(con, chip, tables, c, std::string(1, key_for_slot(c)), platform, start.log);
      if (outcome.cut) {
        ++cut;
        if (start.cuts != nullptr) start.cuts->push_back(std::move(outcome));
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
    if (initon(chip, con, platform.env) != kEscKey) {
      con.clrscr();
      title_box(con);
      menue(con, *tables);
      con._setcursortype(0);
      const int cut = key_loop(con, chip, *tables, platform, start);
      tonaus(chip);
      unkey(platform.ptt);
      if (cut > 0) status = kTimeOutStatus;
    }
  }
  exit_screen(con);
  con.present();
  return status;
}

// One sequence from the command line: the configuration (not needed for symbols), the card
// found without its screens, the sequence, the chip keyed off.
int run_one_shot(Console& con, FmChip& chip, Platform& platform, const ProgramStart& start) {
  const OneShot& one_shot = *start.one_shot;
  auto tables = std::make_unique<ConfigTables>();
  if (start.card_sought != nullptr) *start.card_sought = false;
  const ConfigLocation location =
      start.config != nullptr ? *start.config : config_beside_program(platform.fs, platform.env);
  ConfigFault fault = ConfigFault::kNone;
  if (one_shot.symbols && !location.path) {
    tables->tl = 100;
    tables->tp = 100;
    tables->zp = 1000;
  } else {
    fault = ausl(*tables, platform.fs, location);
  }
  if (start.config_fault != nullptr) *start.config_fault = fault;
  if (fault != ConfigFault::kNone) return 1;
  vor(chip.table);
  if (start.card_sought != nullptr) *start.card_sought = true;
  if (!set_up_card(chip, platform.env)) return kNoCardStatus;
  std::uint8_t c = one_shot.slot;
  std::string key;
  if (one_shot.symbols) {
    c = kSendRow;
    key = "send";
    auto& row = tables->t[c];
    row.fill(' ');
    std::copy(one_shot.symbols->begin(), one_shot.symbols->end(), row.begin());
  } else {
    key = std::string(1, key_for_slot(c));
  }
  if (start.slot_empty != nullptr) *start.slot_empty = played_symbols(*tables, c).empty();
  PlayOutcome outcome = play_row(con, chip, *tables, c, key, platform, start.log);
  tonaus(chip);
  unkey(platform.ptt);
  if (!outcome.cut) return 0;
  if (start.cuts != nullptr) start.cuts->push_back(std::move(outcome));
  return kTimeOutStatus;
}

}  // namespace

int run_program(Platform& platform, const ProgramStart& start) {
  ConsolePlayHost host(platform.con);
  FmChip chip(platform.bus, host);
  chip.tones = platform.tones;
  chip.levels = platform.levels;
  // Whatever an earlier run or another program left it at.
  unkey(platform.ptt);
  int status = 0;
  try {
    status = start.one_shot != nullptr ? run_one_shot(platform.con, chip, platform, start)
                                       : run_flow(platform.con, chip, platform, start);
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
