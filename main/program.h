#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chip/set_up.h"
#include "config/config_locator.h"
#include "config/environment.h"
#include "config/file_system.h"
#include "console/console.h"
#include "fm/play_options.h"
#include "fm/tone_watch.h"
#include "main/sent_log.h"
#include "ports/port_bus.h"
#include "rig/transmitter.h"

namespace taston {

// Every platform service the program uses: the console (screen, keys, time), the I/O ports, the
// files and the environment; and a transmitter the sequences key, when there is one. How the
// sequences are played beyond the configuration file, and the tones' levels.
struct Platform {
  Console& con;
  PortBus& bus;
  FileSystem& fs;
  const Environment& env;
  const PttKeying* ptt = nullptr;
  PlayOptions play{};
  ToneLevels levels{};
  // The tone policy the player keeps to for the session (none: one of its own each sequence).
  ToneWatch* tones = nullptr;
};

// The exit status of a program that a signal ended: 128 + the signal's number, as the shell has it.
constexpr int kSignalStatusBase = 128;
// The exit status when the transmitter's rig refused a PTT command or did not confirm the last
// unkey (the transmitter may still be keyed), whatever else happened but a signal.
constexpr int kPttFailedStatus = 3;
// The exit status when the transmit time-out cut a sequence (unless the rig failed, or a signal).
constexpr int kTimeOutStatus = 4;

// The exit status of a sequence from the command line that found no sound card to send on.
constexpr int kNoCardStatus = 2;

enum class ConfigFault;  // config/config_faults.h

// One sequence from the command line, sent without any screen, after which the program ends.
struct OneShot {
  // These symbols (upper case, each one of a stored sequence's), with the configuration's
  // timings where one is found, else 100 ms, 100 ms and 1 s; or, without them, the stored slot.
  std::optional<std::string> symbols;
  std::uint8_t slot = 0;
};

// What the start-up is given beyond the platform.
struct ProgramStart {
  // Where the configuration file is (main: locate_config or named_config); nullptr: beside the
  // program file only, searched for when it is read.
  const ConfigLocation* config = nullptr;
  // When given, set to the fault that ended the reading of the configuration (kNone when none).
  ConfigFault* config_fault = nullptr;
  // When given, set to whether the card was looked for (after a configuration fault or an early
  // stop it is not).
  bool* card_sought = nullptr;
  // When given, receives each sequence the transmit time-out cut, in order.
  std::vector<PlayOutcome>* cuts = nullptr;
  // When given: the one sequence to send instead of the menu and its keys.
  const OneShot* one_shot = nullptr;
  // When given, each sequence sent is logged here once it has ended.
  SentLog* log = nullptr;
  // When given, set to whether the one-shot's slot held no sequence (nothing was sent).
  bool* slot_empty = nullptr;
};

// The slot a key selects: '1'-'9' 1-9, '0' 10, '#' 11, '+' 12, 'A'-'L' (either case) 13-24;
// 0 for every other key.
std::uint8_t slot_for_key(int key);
// The key of a slot (1-24), upper case: as a log names it.
char key_for_slot(std::uint8_t slot);

// The whole program, from the start-up message to the exit screen (a one-shot: from reading the
// configuration to the sequence's end, with nothing shown). Returns the exit status: 0 after ESC
// (or a one-shot sent), 1 after a configuration fault, kNoCardStatus for a one-shot without a
// card, 128 + the signal after a stop signal (the chip
// keyed off, no exit screen), kPttFailedStatus for a rig that failed, kTimeOutStatus when the
// time-out cut a sequence. A transmitter is unkeyed
// before anything is shown, after every sequence, at the exit screen and when a signal stops the
// program, and finished at the very end.
int run_program(Platform& platform, const ProgramStart& start = {});

}  // namespace taston
