#include "main/settings.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "fm/blaster.h"
#include "main/setting_table.h"

namespace taston {
namespace {

// ESCDELAY as ncurses reads it: whole milliseconds; anything else keeps the default.
int escape_delay_ms(const char* value, int fallback) {
  if (value == nullptr) return fallback;
  constexpr int kLongest = 10000;
  int ms = 0;
  const char* end = value + std::strlen(value);
  const auto [stop, failure] = std::from_chars(value, end, ms);
  if (failure != std::errc() || stop != end || ms < 0 || ms > kLongest) return fallback;
  return ms;
}

}  // namespace

bool resolve_settings(const Options& options, const Environment& env, Settings& settings,
                      SettingFault& fault) {
  const std::span<const SettingRow> rows = setting_rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SettingRow& row = rows[i];
    if (row.apply == nullptr) continue;
    std::vector<std::string_view> given;
    for (const GivenValue& v : options.values) {
      if (v.row != i) continue;
      if (!row.repeatable) given.clear();  // the last one wins
      given.push_back(v.value);
    }
    const bool from_option = !given.empty();
    if (!from_option && row.variable != nullptr) {
      if (const char* value = env.get(row.variable)) given.push_back(value);
    }
    for (const std::string_view value : given) {
      std::string must_be;
      if (row.apply(settings, value, must_be)) continue;
      fault.from_option = from_option;
      fault.message = bad_value_text(
          from_option ? std::string("--") + row.long_name : std::string(row.variable), must_be,
          value);
      return false;
    }
  }
  if (settings.send && settings.slot) {
    fault.from_option = true;
    fault.message = "--send and --slot cannot be given together";
    return false;
  }
  if (const std::uint16_t port = blaster_address(env.get("BLASTER")); port != 0) {
    settings.blaster_port = port;
  }
  settings.escape_delay_ms = escape_delay_ms(env.get("ESCDELAY"), settings.escape_delay_ms);
  return true;
}

}  // namespace taston
