#include "main/settings.h"

#include <charconv>
#include <cstring>

#include "audio/resampling_sink.h"
#include "fm/blaster.h"

namespace taston {
namespace {

// The option when given, else the variable; nullopt when neither is set.
std::optional<std::string> option_or_variable(const std::optional<std::string>& option,
                                              const Environment& env, const char* variable) {
  if (option) return option;
  if (const char* value = env.get(variable)) return std::string(value);
  return std::nullopt;
}

// ESCDELAY as ncurses reads it: whole milliseconds; anything else keeps the default.
int escape_delay_ms(const char* value, int fallback) {
  if (value == nullptr || *value == '\0') return fallback;
  constexpr int kLongest = 10000;
  int ms = 0;
  const char* end = value + std::strlen(value);
  const auto [stop, failure] = std::from_chars(value, end, ms);
  if (failure != std::errc() || stop != end || ms < 0 || ms > kLongest) return fallback;
  return ms;
}

const std::optional<std::string>& rig_option(const Options& options, RigSetting setting) {
  switch (setting) {
    case RigSetting::kModel:
      return options.rig_model;
    case RigSetting::kRigFile:
      return options.rig_file;
    case RigSetting::kPttType:
      return options.ptt_type;
    case RigSetting::kPttFile:
      return options.ptt_file;
    case RigSetting::kPttLead:
      return options.ptt_lead;
    case RigSetting::kPttTail:
      break;
  }
  return options.ptt_tail;
}

}  // namespace

bool resolve_settings(const Options& options, const Environment& env, Settings& settings,
                      std::string& error) {
  settings.config_file = options.config_file;
  settings.sound.wav_path = option_or_variable(options.wav_path, env, "TASTON_WAV").value_or("");
  settings.screen_path = option_or_variable(options.screen_path, env, "TASTON_SCREEN");

  if (options.device == kNoDevice) {
    settings.sound.use_device = false;
  } else if (options.device) {
    settings.sound.device_name = *options.device;
  }

  const std::string opl = option_or_variable(options.opl, env, "TASTON_OPL").value_or("");
  if (opl.empty() || opl == "emulated") {
    settings.opl = OplChoice::kEmulated;
  } else if (opl == "none") {
    settings.opl = OplChoice::kNone;
  } else if (opl == "hardware") {
    settings.opl = OplChoice::kHardware;
  } else {
    error = "TASTON_OPL must be \"emulated\", \"hardware\" or \"none\", not \"" + opl + "\"";
    return false;
  }

  if (const auto rate = option_or_variable(options.wav_rate, env, "TASTON_WAV_RATE");
      rate && !parse_recording_rate(*rate, settings.sound.wav_rate_hz, error)) {
    return false;
  }
  for (const RigSettingName& name : rig_setting_names()) {
    const auto value = option_or_variable(rig_option(options, name.setting), env, name.variable);
    if (value && !apply_rig_setting(settings.rig, name.setting, *value, error)) return false;
  }

  const std::optional<std::string> chip = option_or_variable(options.chip, env, "TASTON_CHIP");
  if (!chip_path_from_setting(chip ? chip->c_str() : nullptr, settings.chip_path)) {
    error = "TASTON_CHIP must be \"skip\" or \"full\", not \"" + *chip + "\"";
    return false;
  }

  if (const std::uint16_t port = blaster_address(env.get("BLASTER")); port != 0) {
    settings.blaster_port = port;
  }
  settings.escape_delay_ms = escape_delay_ms(env.get("ESCDELAY"), settings.escape_delay_ms);
  return true;
}

}  // namespace taston
