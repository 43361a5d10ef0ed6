#include "main/options.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>

#include "main/setting_table.h"

#ifndef TASTON_VERSION
#error "TASTON_VERSION is set by the build from the project's version"
#endif

namespace taston {
namespace {

// getopt_long's value for row i: its short name, or a number above every character.
constexpr int kLongOnlyBase = 256;
int value_of(std::size_t i) {
  const SettingRow& row = setting_rows()[i];
  return row.short_name != 0 ? row.short_name : kLongOnlyBase + static_cast<int>(i);
}

// The row of getopt_long's value; the rows' count when none.
std::size_t row_of(int value) {
  std::size_t i = 0;
  while (i < setting_rows().size() && value_of(i) != value) ++i;
  return i;
}

bool long_form(const char* word) { return std::strncmp(word, "--", 2) == 0; }

// The option as the user wrote it, without any "=argument".
std::string written(const char* word) {
  const std::string_view text(word);
  return std::string(text.substr(0, text.find('=')));
}

// getopt's own faults, in its words.
std::string getopt_fault(int value, const char* word) {
  if (value == ':') {
    return long_form(word)
               ? "option '" + written(word) + "' requires an argument"
               : std::string("option requires an argument -- '") + static_cast<char>(optopt) + "'";
  }
  if (long_form(word) && optopt != 0)
    return "option '" + written(word) + "' doesn't allow an argument";
  if (long_form(word)) return "unrecognized option '" + written(word) + "'";
  return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
}

constexpr std::size_t kWidth = 80;
constexpr std::size_t kHelpColumn = 26;

// text from column `column` on, broken at spaces into lines of at most kWidth columns; the lines
// after the first start at kHelpColumn.
std::string wrapped(std::string_view text, std::size_t column) {
  std::string out;
  while (column + text.size() > kWidth) {
    const std::size_t room = kWidth - column;
    std::size_t cut = text.rfind(' ', room);
    if (cut == std::string_view::npos || cut == 0) cut = text.find(' ');
    if (cut == std::string_view::npos) break;
    out.append(text.substr(0, cut));
    out += "\n" + std::string(kHelpColumn, ' ');
    text.remove_prefix(cut + 1);
    column = kHelpColumn;
  }
  out.append(text);
  return out + "\n";
}

}  // namespace

std::vector<std::string> Options::given(std::string_view long_name) const {
  std::vector<std::string> found;
  for (const GivenValue& v : values) {
    if (setting_rows()[v.row].long_name == long_name) found.push_back(v.value);
  }
  return found;
}

ParsedOptions parse_options(int argc, char* const argv[]) {
  const std::span<const SettingRow> rows = setting_rows();
  std::vector<option> longs;
  // ':' first: a missing argument is told apart from an unknown option.
  std::string shorts = ":";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SettingRow& row = rows[i];
    const int has_arg = row.argument != nullptr ? required_argument : no_argument;
    longs.push_back(option{row.long_name, has_arg, nullptr, value_of(i)});
    if (row.short_name != 0) {
      shorts.push_back(row.short_name);
      if (row.argument != nullptr) shorts.push_back(':');
    }
  }
  longs.push_back(option{nullptr, 0, nullptr, 0});

  ParsedOptions parsed;
  // Each argument is tried on settings of its own: only whether it can be taken counts here.
  Settings trial;
  optind = 0;  // glibc: start afresh, so that the parser can be run more than once
  opterr = 0;  // the messages are ours
  for (;;) {
    const int value = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
    if (value == -1) break;
    const std::size_t index = row_of(value);
    if (index == rows.size()) {
      parsed.error = getopt_fault(value, argv[optind - 1]);
      return parsed;
    }
    const SettingRow& row = rows[index];
    if (row.flag != nullptr) {
      parsed.options.*row.flag = true;
      continue;
    }
    const std::string name = std::string("--") + row.long_name;
    std::string must_be;
    // A setting's flag: given without a value.
    const char* const given = row.argument != nullptr ? optarg : "";
    if (row.argument != nullptr && *optarg == '\0') {
      parsed.error = name + " must not be empty";
      return parsed;
    }
    if (!row.apply(trial, given, must_be)) {
      parsed.error = bad_value_text(name, must_be, given);
      return parsed;
    }
    parsed.options.values.push_back(GivenValue{index, given});
  }
  if (optind < argc) parsed.error = std::string("unexpected argument '") + argv[optind] + "'";
  return parsed;
}

std::string usage_text() {
  std::string text =
      "Usage: taston [OPTION]...\n"
      "Sends the DTMF sequence stored in TASTON.cfg for each key pressed, through an\n"
      "OPL2 FM chip, on an 80x25 text screen.\n\n";
  for (const SettingRow& row : setting_rows()) {
    std::string names = row.short_name != 0 ? std::string("  -") + row.short_name + ", " : "      ";
    names += std::string("--") + row.long_name;
    if (row.argument != nullptr) names += std::string("=") + row.argument;
    if (names.size() + 2 > kHelpColumn) {
      text += names + "\n";
      names.clear();
    }
    names.resize(kHelpColumn, ' ');
    std::string help = row.help;
    if (row.variable != nullptr) help += std::string(" (") + row.variable + ")";
    text += names + wrapped(help, kHelpColumn);
  }
  text +=
      "\nAn option wins over the environment variable named beside it.\n"
      "Without --config, TASTON.cfg is searched for beside the program file, then in\n"
      "the running program's folder, the user's and the system's configuration\n"
      "folders; taston(1) tells more.\n";
  return text;
}

std::string version_text() {
  return std::string("taston ") + TASTON_VERSION +
         "\n"
         "Copyright (c) 2026 the TASTON authors\n"
         "License GPL-2.0-or-later: GNU GPL version 2 or later\n"
         "<https://www.gnu.org/licenses/old-licenses/gpl-2.0.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace taston
