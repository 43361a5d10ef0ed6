#include "main/options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "audio/chip_path.h"
#include "rig/rig_settings.h"

#ifndef TASTON_VERSION
#error "TASTON_VERSION is set by the build from the project's version"
#endif

namespace taston {
namespace {

// One option: its names, its argument, its line of the usage text and what it sets.
struct OptionRow {
  const char* long_name;
  char short_name;       // 0: the long form only
  const char* argument;  // the argument's name in the usage text; nullptr: takes none
  const char* help;
  // Sets what the option means; for an argument it does not take, returns what is wrong with it,
  // said after the option's long name ("must not be empty").
  std::string (*apply)(Options& options, const char* argument);
};

std::string set_flag(bool& flag) {
  flag = true;
  return {};
}

std::string set_text(std::optional<std::string>& field, const char* argument) {
  if (*argument == '\0') return "must not be empty";
  field = argument;
  return {};
}

constexpr std::array kRows{
    OptionRow{"help", 'h', nullptr, "show this help and exit",
              [](Options& o, const char*) { return set_flag(o.help); }},
    OptionRow{"version", 'V', nullptr, "show the version and exit",
              [](Options& o, const char*) { return set_flag(o.version); }},
    OptionRow{"config", 'c', "FILE", "read exactly this configuration file (no search)",
              [](Options& o, const char* a) { return set_text(o.config_file, a); }},
    OptionRow{"wav", 'o', "FILE", "record the chip's sound to this WAV file (TASTON_WAV)",
              [](Options& o, const char* a) { return set_text(o.wav_path, a); }},
    OptionRow{"screen", 0, "FILE", "write the final screen to this text file (TASTON_SCREEN)",
              [](Options& o, const char* a) { return set_text(o.screen_path, a); }},
    OptionRow{"opl", 0, "KIND", "the chip: emulated, none or hardware (TASTON_OPL)",
              [](Options& o, const char* a) {
                const std::string_view kind(a);
                if (kind != "emulated" && kind != "none" && kind != "hardware") {
                  return "must be emulated, none or hardware, not '" + std::string(kind) + "'";
                }
                o.opl = a;
                return std::string();
              }},
    OptionRow{"device", 'd', "NAME", "the sound device by name; none: no sound device",
              [](Options& o, const char* a) { return set_text(o.device, a); }},
    OptionRow{"chip", 0, "HOW",
              "the silent chip: skip (the default) or full synthesis (TASTON_CHIP)",
              [](Options& o, const char* a) {
                ChipPath path;
                if (!chip_path_from_setting(a, path) || *a == '\0') {
                  return "must be skip or full, not '" + std::string(a) + "'";
                }
                o.chip = a;
                return std::string();
              }},
    OptionRow{"list-devices", 0, nullptr, "list the sound devices' names and exit",
              [](Options& o, const char*) { return set_flag(o.list_devices); }},
    OptionRow{"wav-rate", 0, "HZ", "record at this rate: 49716 (the chip's) or 8000-192000",
              [](Options& o, const char* a) { return set_text(o.wav_rate, a); }},
    OptionRow{"rig-model", 'm', "N", "key a transmitter through this Hamlib rig model",
              [](Options& o, const char* a) { return set_text(o.rig_model, a); }},
    OptionRow{"rig-file", 'r', "PATH|HOST:PORT", "the rig's device, or a rigctld's address",
              [](Options& o, const char* a) { return set_text(o.rig_file, a); }},
    OptionRow{"ptt-type", 'P', "TYPE", "the PTT: RIG, DTR, RTS, CM108, GPIO or PARALLEL",
              [](Options& o, const char* a) { return set_text(o.ptt_type, a); }},
    OptionRow{"ptt-file", 'p', "PATH", "the PTT's device, when it is not the rig's",
              [](Options& o, const char* a) { return set_text(o.ptt_file, a); }},
    OptionRow{"ptt-lead", 0, "MS", "PTT on this long before the first tone (200)",
              [](Options& o, const char* a) { return set_text(o.ptt_lead, a); }},
    OptionRow{"ptt-tail", 0, "MS", "PTT off this long after the last tone (100)",
              [](Options& o, const char* a) { return set_text(o.ptt_tail, a); }},
};

// getopt_long's value for row i: its short name, or a number above every character.
constexpr int kLongOnlyBase = 256;
int value_of(std::size_t i) {
  return kRows[i].short_name != 0 ? kRows[i].short_name : kLongOnlyBase + static_cast<int>(i);
}

const OptionRow* row_of(int value) {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (value_of(i) == value) return &kRows[i];
  }
  return nullptr;
}

bool long_form(const char* word) { return std::strncmp(word, "--", 2) == 0; }

// The option as the user wrote it, without any "=argument".
std::string written(const char* word) {
  const std::string_view text(word);
  return std::string(text.substr(0, text.find('=')));
}

}  // namespace

ParsedOptions parse_options(int argc, char* const argv[]) {
  std::vector<option> longs;
  // ':' first: a missing argument is told apart from an unknown option.
  std::string shorts = ":";
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const OptionRow& row = kRows[i];
    const int has_arg = row.argument != nullptr ? required_argument : no_argument;
    longs.push_back(option{row.long_name, has_arg, nullptr, value_of(i)});
    if (row.short_name != 0) {
      shorts.push_back(row.short_name);
      if (row.argument != nullptr) shorts.push_back(':');
    }
  }
  longs.push_back(option{nullptr, 0, nullptr, 0});

  ParsedOptions parsed;
  optind = 0;  // glibc: start afresh, so that the parser can be run more than once
  opterr = 0;  // the messages are ours
  for (;;) {
    const int value = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
    if (value == -1) break;
    const char* word = argv[optind - 1];
    if (value == ':') {
      parsed.error = long_form(word) ? "option '" + written(word) + "' requires an argument"
                                     : std::string("option requires an argument -- '") +
                                           static_cast<char>(optopt) + "'";
      return parsed;
    }
    if (value == '?') {
      if (long_form(word) && optopt != 0) {
        parsed.error = "option '" + written(word) + "' doesn't allow an argument";
      } else if (long_form(word)) {
        parsed.error = "unrecognized option '" + written(word) + "'";
      } else {
        parsed.error = std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
      }
      return parsed;
    }
    const OptionRow* row = row_of(value);
    if (const std::string fault = row->apply(parsed.options, optarg); !fault.empty()) {
      parsed.error = std::string("--") + row->long_name + " " + fault;
      return parsed;
    }
  }
  if (optind < argc) parsed.error = std::string("unexpected argument '") + argv[optind] + "'";
  return parsed;
}

std::string usage_text() {
  std::string text =
      "Usage: taston [OPTION]...\n"
      "Sends the DTMF sequence stored in TASTON.cfg for each key pressed, through an OPL2 FM\n"
      "chip, on an 80x25 text screen.\n\n";
  for (const OptionRow& row : kRows) {
    std::string names = row.short_name != 0 ? std::string("  -") + row.short_name + ", " : "      ";
    names += std::string("--") + row.long_name;
    if (row.argument != nullptr) names += std::string("=") + row.argument;
    names.resize(std::max<std::size_t>(names.size() + 2, 26), ' ');
    text += names + row.help + "\n";
  }
  // The variables that did not fit on their options' lines, wrapped as the lines above.
  std::string line = "\n--wav-rate and the rig options read TASTON_WAV_RATE";
  for (const RigSettingName& name : rig_setting_names()) {
    const std::string word = std::string(", ") + name.variable;
    if (line.size() + word.size() + 1 > 80) {
      text += line + ",\n";
      line = std::string(name.variable);
    } else {
      line += word;
    }
  }
  text += line + ".\n";
  text +=
      "Without --config, TASTON.cfg is searched for beside the program file, then in the\n"
      "running program's folder, ~/.config/taston and /etc/taston; taston(1) tells more.\n";
  return text;
}

std::string version_text() { return std::string("taston ") + TASTON_VERSION + "\n"; }

}  // namespace taston
