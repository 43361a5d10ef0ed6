#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace taston {

// One option's argument as given: its row in the settings table (main/setting_table.h).
struct GivenValue {
  std::size_t row;
  std::string value;
};

// The command line as given. Every option is a row of the settings table; the options that
// answer and end are flags here, the others values for resolve_settings.
struct Options {
  bool help = false;
  bool version = false;
  bool list_devices = false;
  std::vector<GivenValue> values;  // in the order given

  // The arguments given to the option of this long name, in order.
  std::vector<std::string> given(std::string_view long_name) const;
};

struct ParsedOptions {
  Options options;
  // Empty when the command line is good; else the one line telling what is wrong with it.
  std::string error;
};

// Parses argv with getopt_long, and each argument with its setting's own parser, so that a value
// no setting can take is a fault of the command line. Writes nothing: the caller tells the error.
ParsedOptions parse_options(int argc, char* const argv[]);

// The usage text for --help, within 80 columns.
std::string usage_text();
// What follows an error line: how to get the usage.
inline constexpr const char* kUsageHint = "Try 'taston --help' for more information.";
// "taston VERSION", the copyright and the licence, as --version prints them.
std::string version_text();

// The status of a command line that cannot be used, and of a program that cannot start.
inline constexpr int kUsageStatus = 2;

}  // namespace taston
