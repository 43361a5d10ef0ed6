#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace taston {

// Which rig keys the transmitter, and how: Hamlib's own settings, named as its programs name them.
struct RigSettings {
  // Set by any of the model, the rig file, the PTT type, the PTT file, the serial speed or a
  // configuration parameter; otherwise there is no rig and nothing is keyed.
  bool wanted = false;
  int model = 1;         // Hamlib's rig model; 1, its dummy rig, serves a PTT-only interface
  std::string rig_file;  // the rig's device, or HOST:PORT of a rigctld; empty: Hamlib's default
  std::string ptt_type;  // Hamlib's configuration word ("RIG", "RTS", "Parallel", ...); empty:
                         // the rig's own
  std::string ptt_file;  // the PTT's device when it is not the rig's
  int serial_speed = 0;  // the rig port's speed in baud; 0: the rig's own
  // Hamlib configuration parameters (rigctl -C), set in this order before the settings above.
  std::vector<std::pair<std::string, std::string>> conf;
  int debug_level = 0;  // Hamlib's own messages on stderr: 0 (none) to 6 (cache)
  int lead_ms = 200;    // keyed this long before the first tone
  int tail_ms = 100;    // and this long after the last tone's release
  // PTT "on, data port": the rig transmits the audio of its data (rear) input, not the
  // microphone's.
  bool ptt_data = false;
};

enum class RigSetting {
  kModel,
  kRigFile,
  kPttType,
  kPttFile,
  kSerialSpeed,
  kSetConf,
  kDebugLevel,
  kPttLead,
  kPttTail,
  kPttData
};

// The PTT types as Hamlib's programs take them (-P), in either letter case.
inline constexpr const char* kPttTypeWords[] = {"RIG",  "DTR",   "RTS",     "CM108",
                                                "GPIO", "GPION", "PARALLEL"};
// Hamlib's debug levels by their names in rig_debug_level_e, from 0 up.
inline constexpr const char* kRigDebugWords[] = {"none",    "bug",   "err",  "warn",
                                                 "verbose", "trace", "cache"};

// Takes one setting's value (an option's argument or a variable's value); false when it is not
// one the setting can have, with what it must be in must_be ("a Hamlib rig model number").
// The settings keep what they had then. -C's values add to those given before. kPttData takes
// "" (the option, a flag) or "1" for on, "0" for off.
bool apply_rig_setting(RigSettings& settings, RigSetting setting, std::string_view value,
                       std::string& must_be);

// A whole number from low to high, as the settings take one ("40", not "+40", "4e1" or "");
// value is left as it was when text is not one.
bool parse_whole_number(std::string_view text, int low, int high, int& value);

}  // namespace taston
