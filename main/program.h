#pragma once

#include <vector>

#include "chip/set_up.h"
#include "config/config_locator.h"
#include "config/environment.h"
#include "config/file_system.h"
#include "console/console.h"
#include "fm/play_options.h"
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
};

// The exit status of a program that a signal ended: 128 + the signal's number, as the shell has it.
constexpr int kSignalStatusBase = 128;
// The exit status when the transmitter's rig refused a PTT command or did not confirm the last
// unkey (the transmitter may still be keyed), whatever else happened but a signal.
constexpr int kPttFailedStatus = 3;
// The exit status when the transmit time-out cut a sequence (unless the rig failed, or a signal).
constexpr int kTimeOutStatus = 4;

enum class ConfigFault;  // config/config_faults.h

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
};

// The whole program, from the start-up message to the exit screen. Returns the exit status:
// 0 after ESC, 1 after a configuration fault, 128 + the signal after a stop signal (the chip
// keyed off, no exit screen), kPttFailedStatus for a rig that failed, kTimeOutStatus when the
// time-out cut a sequence. A transmitter is unkeyed
// before anything is shown, after every sequence, at the exit screen and when a signal stops the
// program, and finished at the very end.
int run_program(Platform& platform, const ProgramStart& start = {});

}  // namespace taston
