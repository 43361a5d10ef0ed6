#pragma once

#include <optional>
#include <string>

namespace taston {

// The command line as given. Every option is one row of the table in options.cpp: its names,
// its argument, its line of the usage text and what it sets here; adding an option is adding a
// row there (and a member here when it carries something new).
struct Options {
  bool help = false;
  bool version = false;
  bool list_devices = false;
  std::optional<std::string> config_file;  // -c: exactly this file, no search
  std::optional<std::string> wav_path;     // overrides TASTON_WAV
  std::optional<std::string> screen_path;  // overrides TASTON_SCREEN
  std::optional<std::string> opl;          // overrides TASTON_OPL
  std::optional<std::string> device;       // the sound device by name; "none": no device
  std::optional<std::string> wav_rate;     // overrides TASTON_WAV_RATE
  // The rig that keys the transmitter, in Hamlib's words; each overrides its TASTON_ variable.
  std::optional<std::string> rig_model;
  std::optional<std::string> rig_file;
  std::optional<std::string> ptt_type;
  std::optional<std::string> ptt_file;
  std::optional<std::string> ptt_lead;
  std::optional<std::string> ptt_tail;
  std::optional<std::string> chip;  // overrides TASTON_CHIP
};

struct ParsedOptions {
  Options options;
  // Empty when the command line is good; else the one line telling what is wrong with it.
  std::string error;
};

// Parses argv with getopt_long. Writes nothing: the caller tells the error.
ParsedOptions parse_options(int argc, char* const argv[]);

// The usage text for --help, one option a line.
std::string usage_text();
// What follows an error line: how to get the usage.
inline constexpr const char* kUsageHint = "Try 'taston --help' for more information.";
// "taston VERSION" and a newline.
std::string version_text();

// The status of a command line that cannot be used, and of a program that cannot start.
inline constexpr int kUsageStatus = 2;

}  // namespace taston
