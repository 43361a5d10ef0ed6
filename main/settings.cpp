/*
 * Fills one run's settings by walking the setting table: a row's value comes from the command line
 * if given there, else from its variable, and the row's apply function stores it. Checks that need
 * several settings together run after the walk, because they read what it stored. The first
 * unusable value ends the work with a fault, leaving settings already applied in the caller's
 * struct.
 */
#include "main/settings.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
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
  // "25ms" parses as 25 but stops short of the end, so it is refused; an empty string sets
  // failure. 0 and 10000 are both accepted.
  if (failure != std::errc() || stop != end || ms < 0 || ms > kLongest) return fallback;
  return ms;
}

// A setting as it was given: "--level -30", "TASTON_TWIST 3", or its default "--level -18 (the
// default)".
std::string given_as(const Options& options, const Environment& env, std::string_view long_name,
                     double default_value) {
  for (const SettingRow& row : setting_rows()) {
    if (row.long_name != long_name) continue;
    // Same precedence as resolve_settings, so the message quotes the value that took effect.
    if (const std::vector<std::string> given = options.given(long_name); !given.empty()) {
      return "--" + std::string(long_name) + " " + given.back();
    }
    if (const char* value = row.variable ? env.get(row.variable) : nullptr) {
      return std::string(row.variable) + " " + value;
    }
  }
  char value[32];
  // %g drops trailing zeros: -18.0 prints as "-18".
  std::snprintf(value, sizeof value, "%g", default_value);
  return "--" + std::string(long_name) + " " + value + " (the default)";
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
    // Must be read before the variable is added below, which fills the same vector.
    const bool from_option = !given.empty();
    if (!from_option && row.variable != nullptr) {
      if (const char* value = env.get(row.variable)) given.push_back(value);
    }
    for (const std::string_view value : given) {
      std::string must_be;
      if (row.apply(settings, value, must_be)) continue;
      fault.from_option = from_option;
      // Without an option the value can only have come from the variable, so row.variable is not
      // null here.
      fault.message = bad_value_text(
          from_option ? std::string("--") + row.long_name : std::string(row.variable), must_be,
          value);
      return false;
    }
  }
  // Each was in range alone; together they may put a group beyond the chip.
  if (std::string why; !tone_levels(settings.level_dbfs, settings.twist_db, settings.levels, why)) {
    // One of the pair on the command line is enough, even if the other came from a variable.
    fault.from_option = !options.given("level").empty() || !options.given("twist").empty();
    const Settings defaults;
    fault.message = given_as(options, env, "level", defaults.level_dbfs) + " with " +
                    given_as(options, env, "twist", defaults.twist_db) + ": " + why;
    return false;
  }
  if (settings.send && settings.slot) {
    fault.from_option = true;
    fault.message = "--send and --slot cannot be given together";
    return false;
  }
  if (const std::uint16_t port = blaster_address(env.get("BLASTER")); port != 0) {
    settings.blaster_port = port;
  }
  // Unlike a bad table value, a bad ESCDELAY raises no fault: the present delay stays.
  settings.escape_delay_ms = escape_delay_ms(env.get("ESCDELAY"), settings.escape_delay_ms);
  return true;
}

}  // namespace taston
