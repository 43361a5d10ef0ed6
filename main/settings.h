#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "audio/sound_output.h"
#include "config/environment.h"
#include "console/terminal_keys.h"
#include "fm/play_options.h"
#include "fm/tone_levels.h"
#include "main/options.h"
#include "main/sent_log.h"
#include "rig/rig_settings.h"

namespace taston {

// The device name that asks for no sound device at all.
inline constexpr const char* kNoDevice = "none";

enum class OplChoice { kEmulated, kNone, kHardware };

// What one run uses: each option, and where an option is not given the variable it stands for.
struct Settings {
  std::optional<std::string> config_file;  // read exactly this file; nullopt: search
  std::optional<std::string> screen_path;  // the final screen as text
  OplChoice opl = OplChoice::kEmulated;
  SoundOptions sound;  // the emulated card's device and recording
  std::optional<std::uint16_t> blaster_port;
  // How long the rest of an escape sequence may take before a lone ESC counts as the ESC key.
  int escape_delay_ms = TerminalKeys::kEscapeTimeoutMs;
  RigSettings rig;   // the transmitter keyed around each sequence, if any
  PlayOptions play;  // timings over the file's, the transmit time-out
  // Each tone's level (the low group's) and the high group's over it; resolved into levels.
  double level_dbfs = kLoudestToneDbfs;
  double twist_db = 0;
  ToneLevels levels;
  // One sequence sent from the command line, after which the program ends: these symbols (in
  // upper case), or the stored slot of a key. Neither: the menu and its keys.
  std::optional<std::string> send;
  std::optional<std::uint8_t> slot;
  std::optional<std::string> log_path;  // a line for each sequence sent; "-": standard error
  LogFormat log_format = LogFormat::kText;
};

// A value that cannot be used, and whether the command line or a variable gave it.
struct SettingFault {
  std::string message;
  bool from_option = false;
};

// The settings of a run, each from its option where given, else from its variable; false and
// the fault when a value cannot be used.
bool resolve_settings(const Options& options, const Environment& env, Settings& settings,
                      SettingFault& fault);

}  // namespace taston
