#pragma once

#include <span>
#include <string>
#include <string_view>

#include "main/options.h"
#include "main/settings.h"

namespace taston {

// What the shell completes after an option.
enum class Completion { kNothing, kFile, kWord, kDevice };

// One setting: its options, its variable, its line of the usage text and what its value sets.
// The parser, --help, the error messages, the manual page's test and the shell completion all
// read this table; adding a setting is adding a row.
struct SettingRow {
  const char* long_name;
  char short_name = 0;             // 0: the long form only
  const char* argument = nullptr;  // the argument's name in the usage; nullptr: a flag
  const char* variable = nullptr;  // the environment variable it stands for, if any
  const char* help = "";
  bool Options::*flag = nullptr;  // a flag that answers and ends: what it sets
  // A value: takes it into the settings; false, and what it must be in must_be, when it cannot.
  // A setting without an argument is a flag of the settings: given, it takes "".
  bool (*apply)(Settings& settings, std::string_view value, std::string& must_be) = nullptr;
  Completion completion = Completion::kNothing;
  std::span<const char* const> words{};  // Completion::kWord: the values it takes
  bool repeatable = false;               // every value given counts, not the last alone
};

std::span<const SettingRow> setting_rows();

// The one form of a value a setting cannot take, named as it was given ("--opl", "TASTON_OPL").
std::string bad_value_text(std::string_view given_as, std::string_view must_be,
                           std::string_view value);

}  // namespace taston
