#include "rig/rig_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace taston {

namespace {

// Hamlib's configuration spells the parallel port's PTT so; the others as given.
constexpr const char* kPttTypeHamlib[] = {"RIG",  "DTR",   "RTS",     "CM108",
                                          "GPIO", "GPION", "Parallel"};
static_assert(std::size(kPttTypeHamlib) == std::size(kPttTypeWords));

// The longest lead or tail: as long as the longest pause a sequence can hold.
constexpr int kMaxKeyingMs = 10000;
// The fastest serial port Hamlib sets up.
constexpr int kMaxSerialSpeed = 4000000;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

// "a, b" and the last word after `last` ("a, b or c").
template <std::size_t N>
std::string listed(const char* const (&words)[N], const char* last = " or ") {
  std::string text;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) text += i + 1 == N ? last : ", ";
    text += words[i];
  }
  return text;
}

// The index of value among words in either letter case; -1 when it is none of them.
template <std::size_t N>
int word_index(std::string_view value, const char* const (&words)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (equal_ignoring_case(value, words[i])) return static_cast<int>(i);
  }
  return -1;
}

// "PARM=VAL[,PARM=VAL]...", as rigctl -C takes it; false when a part is not PARM=VAL.
bool parse_conf(std::string_view text, std::vector<std::pair<std::string, std::string>>& conf) {
  std::vector<std::pair<std::string, std::string>> parsed;
  for (;;) {
    const std::string_view part = text.substr(0, text.find(','));
    const std::size_t equals = part.find('=');
    if (equals == 0 || equals == std::string_view::npos) return false;
    parsed.emplace_back(part.substr(0, equals), part.substr(equals + 1));
    if (part.size() == text.size()) break;
    text.remove_prefix(part.size() + 1);
  }
  conf.insert(conf.end(), parsed.begin(), parsed.end());
  return true;
}

}  // namespace

bool apply_rig_setting(RigSettings& settings, RigSetting setting, std::string_view value,
                       std::string& must_be) {
  const auto refuse = [&](std::string what) {
    must_be = std::move(what);
    return false;
  };
  switch (setting) {
    case RigSetting::kModel:
      if (!parse_whole_number(value, 1, 999999, settings.model))
        return refuse("a Hamlib rig model number");
      break;
    case RigSetting::kRigFile:
      if (value.empty()) return refuse("a device or HOST:PORT");
      settings.rig_file = value;
      break;
    case RigSetting::kPttType: {
      const int type = word_index(value, kPttTypeWords);
      if (type < 0) return refuse(listed(kPttTypeWords));
      settings.ptt_type = kPttTypeHamlib[type];
      break;
    }
    case RigSetting::kPttFile:
      if (value.empty()) return refuse("a device");
      settings.ptt_file = value;
      break;
    // As rigctl takes them: alone, they configure its dummy rig.
    case RigSetting::kSerialSpeed:
      if (!parse_whole_number(value, 1, kMaxSerialSpeed, settings.serial_speed)) {
        return refuse("a speed in baud");
      }
      break;
    case RigSetting::kSetConf:
      if (!parse_conf(value, settings.conf)) return refuse("PARM=VAL[,PARM=VAL]...");
      break;
    case RigSetting::kDebugLevel: {
      const int named = word_index(value, kRigDebugWords);
      if (named >= 0) {
        settings.debug_level = named;
      } else if (!parse_whole_number(value, 0, static_cast<int>(std::size(kRigDebugWords)) - 1,
                                     settings.debug_level)) {
        return refuse(listed(kRigDebugWords, ", ") + " or 0 to " +
                      std::to_string(std::size(kRigDebugWords) - 1));
      }
      return true;
    }
    case RigSetting::kPttLead:
    case RigSetting::kPttTail: {
      int& ms = setting == RigSetting::kPttLead ? settings.lead_ms : settings.tail_ms;
      if (!parse_whole_number(value, 0, kMaxKeyingMs, ms)) {
        return refuse("a number of milliseconds from 0 to " + std::to_string(kMaxKeyingMs));
      }
      return true;  // timing alone asks for no rig
    }
    case RigSetting::kPttData:
      if (value != "" && value != "1" && value != "0") return refuse("1 (on) or 0 (off)");
      settings.ptt_data = value != "0";
      return true;  // nor does the kind of PTT
  }
  settings.wanted = true;
  return true;
}

bool parse_whole_number(std::string_view text, int low, int high, int& value) {
  const char* end = text.data() + text.size();
  int parsed = 0;
  auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  if (ec != std::errc() || ptr != end || text.empty() || parsed < low || parsed > high) {
    return false;
  }
  value = parsed;
  return true;
}

}  // namespace taston
