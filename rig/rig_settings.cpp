#include "rig/rig_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace taston {

namespace {

constexpr RigSettingName kNames[] = {
    {RigSetting::kModel, "rig-model", "TASTON_RIG_MODEL"},
    {RigSetting::kRigFile, "rig-file", "TASTON_RIG_FILE"},
    {RigSetting::kPttType, "ptt-type", "TASTON_PTT_TYPE"},
    {RigSetting::kPttFile, "ptt-file", "TASTON_PTT_FILE"},
    {RigSetting::kPttLead, "ptt-lead", "TASTON_PTT_LEAD"},
    {RigSetting::kPttTail, "ptt-tail", "TASTON_PTT_TAIL"},
};

// The PTT types as Hamlib's programs take them (-P), and as its configuration spells them.
struct PttTypeWord {
  const char* given;
  const char* hamlib;
};
constexpr PttTypeWord kPttTypes[] = {{"RIG", "RIG"},   {"DTR", "DTR"},
                                     {"RTS", "RTS"},   {"CM108", "CM108"},
                                     {"GPIO", "GPIO"}, {"PARALLEL", "Parallel"}};

// The longest lead or tail: as long as the longest pause a sequence can hold.
constexpr int kMaxKeyingMs = 10000;

const RigSettingName& name_of(RigSetting setting) {
  return *std::find_if(std::begin(kNames), std::end(kNames),
                       [setting](const RigSettingName& n) { return n.setting == setting; });
}

// value is left as it was when text is not a whole number from low to high.
bool parse_int(std::string_view text, int low, int high, int& value) {
  const char* end = text.data() + text.size();
  int parsed = 0;
  auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  if (ec != std::errc() || ptr != end || text.empty() || parsed < low || parsed > high) {
    return false;
  }
  value = parsed;
  return true;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::span<const RigSettingName> rig_setting_names() { return kNames; }

bool apply_rig_setting(RigSettings& settings, RigSetting setting, std::string_view value,
                       std::string& error) {
  const RigSettingName& name = name_of(setting);
  const auto refuse = [&](const std::string& what) {
    error = std::string("--") + name.long_option + " (" + name.variable + ") must be " + what +
            ", not \"" + std::string(value) + "\"";
    return false;
  };
  switch (setting) {
    case RigSetting::kModel:
      if (!parse_int(value, 1, 999999, settings.model)) return refuse("a Hamlib rig model number");
      break;
    case RigSetting::kRigFile:
      if (value.empty()) return refuse("a device or HOST:PORT");
      settings.rig_file = value;
      break;
    case RigSetting::kPttType: {
      const auto* type =
          std::find_if(std::begin(kPttTypes), std::end(kPttTypes),
                       [&](const PttTypeWord& t) { return equal_ignoring_case(value, t.given); });
      if (type == std::end(kPttTypes)) return refuse("RIG, DTR, RTS, CM108, GPIO or PARALLEL");
      settings.ptt_type = type->hamlib;
      break;
    }
    case RigSetting::kPttFile:
      if (value.empty()) return refuse("a device");
      settings.ptt_file = value;
      break;
    case RigSetting::kPttLead:
    case RigSetting::kPttTail: {
      int& ms = setting == RigSetting::kPttLead ? settings.lead_ms : settings.tail_ms;
      if (!parse_int(value, 0, kMaxKeyingMs, ms)) {
        return refuse("a number of milliseconds from 0 to " + std::to_string(kMaxKeyingMs));
      }
      return true;  // timing alone asks for no rig
    }
  }
  settings.wanted = true;
  return true;
}

}  // namespace taston
