#pragma once

#include <span>
#include <string>
#include <string_view>

namespace taston {

// Which rig keys the transmitter, and how: Hamlib's own settings, named as its programs name them.
struct RigSettings {
  // Set by any of the model, the rig file, the PTT type or the PTT file; otherwise there is no
  // rig and nothing is keyed.
  bool wanted = false;
  int model = 1;         // Hamlib's rig model; 1, its dummy rig, serves a PTT-only interface
  std::string rig_file;  // the rig's device, or HOST:PORT of a rigctld; empty: Hamlib's default
  std::string ptt_type;  // Hamlib's configuration word ("RIG", "RTS", "Parallel", ...); empty:
                         // the rig's own
  std::string ptt_file;  // the PTT's device when it is not the rig's
  int lead_ms = 200;     // keyed this long before the first tone
  int tail_ms = 100;     // and this long after the last tone's release
};

enum class RigSetting { kModel, kRigFile, kPttType, kPttFile, kPttLead, kPttTail };

// One setting's names: its long option (without the dashes) and its environment variable.
struct RigSettingName {
  RigSetting setting;
  const char* long_option;
  const char* variable;
};

std::span<const RigSettingName> rig_setting_names();

// Takes one setting's value (an option's argument or a variable's value); false and the reason
// in error when it is not one the setting can have.
bool apply_rig_setting(RigSettings& settings, RigSetting setting, std::string_view value,
                       std::string& error);

}  // namespace taston
