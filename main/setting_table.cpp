/*
 * Holds the table of settings and the functions its rows call to check a value and store it in
 * Settings. On success such a function returns true; on failure it returns false with a phrase in
 * must_be that bad_value_text builds into the message. The word lists serve the check, the error
 * text and the completion alike, so the three agree. Rows hold plain function pointers without
 * state, so limits and target fields are passed as template arguments. Some usage texts are built
 * from constants while the table itself is being initialised.
 */
#include "main/setting_table.h"

#include <charconv>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>

#include "audio/opl_core.h"
#include "audio/recording.h"
#include "chip/rate.h"
#include "fm/play_schedule.h"
#include "fm/tone_levels.h"
#include "main/program.h"
#include "rig/rig_settings.h"

namespace taston {
namespace {

// "a, b or c".
std::string listed(std::span<const char* const> words) {
  // For three words, the second is preceded by ", " and the third, where i + 1 equals the size, by
  // " or ". A single word comes out alone.
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

// The index of value among words; false, and the words in must_be, when it is none of them.
bool choose(std::span<const char* const> words, std::string_view value, std::size_t& index,
            std::string& must_be) {
  // The match is exact, case included. When nothing matches, index is left at words.size(), one
  // past the end, so callers must not use it after a false return.
  for (index = 0; index < words.size(); ++index) {
    if (value == words[index]) return true;
  }
  must_be = listed(words);
  return false;
}

constexpr const char* kOplWords[] = {"emulated", "none", "hardware"};

bool set_opl(Settings& s, std::string_view value, std::string& must_be) {
  // Paired with kOplWords by position: "hardware" is found at index 2 and picks kChoices[2]. The
  // static_assert catches a word added on one side only, but not a different order, so reorder
  // both lists together.
  constexpr OplChoice kChoices[] = {OplChoice::kEmulated, OplChoice::kNone, OplChoice::kHardware};
  static_assert(std::size(kChoices) == std::size(kOplWords));
  std::size_t index = 0;
  if (!choose(kOplWords, value, index, must_be)) return false;
  s.opl = kChoices[index];
  return true;
}

bool set_chip(Settings& s, std::string_view value, std::string& must_be) {
  if (chip_path_from_setting(value, s.sound.chip_path)) return true;
  // The error lists the same words the chip row offers for completion, so a new word in
  // kChipPathWords shows up in both.
  must_be = listed(kChipPathWords);
  return false;
}

bool set_device(Settings& s, std::string_view value, std::string&) {
  if (value == kNoDevice) {
    s.sound.use_device = false;
  } else {
    s.sound.device_name = value;
  }
  return true;
}

// The recording rate's usage line, made from the rates' own constants.
const char* recording_rate_help() {
  // Static, because the row keeps only the pointer: the text has to live as long as the table
  // does.
  static const std::string text = "record at this rate: " + std::to_string(kChipRateHz) +
                                  " (the chip's) or " + std::to_string(kMinRecordingRateHz) + "-" +
                                  std::to_string(kMaxRecordingRateHz);
  return text.c_str();
}

// A PTT timing's usage line, with the default RigSettings holds.
template <int RigSettings::*kTiming>
const char* ptt_timing_help(const char* what) {
  // Each kTiming gives its own instance of the function and so its own static text. It is built on
  // the first call and `what` is ignored after that, so a timing can have only one usage line.
  static const std::string text =
      std::string(what) + " (" + std::to_string(RigSettings{}.*kTiming) + ")";
  return text.c_str();
}

// A decimal number from low to high ("-26.5"); value is left as it was otherwise.
bool parse_decimal(std::string_view text, double low, double high, double& value) {
  double parsed = 0;
  // from_chars does not depend on the locale, so the decimal sign is always a point. It takes
  // neither leading spaces nor a leading plus sign: "+3" is refused, "-3" is read.
  const auto [stop, failure] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The whole text must be used up: "-18dB" stops at the d and is refused. The bounds are
  // inclusive, and they are tested in negated form because "nan" parses as a number but fails
  // every comparison, so it is refused too.
  if (failure != std::errc() || stop != text.data() + text.size() || !(parsed >= low) ||
      !(parsed <= high)) {
    return false;
  }
  value = parsed;
  return true;
}

// A timing in milliseconds from low to high, over the configuration file's.
template <int kLow, int kHigh, std::optional<int> TimingOverrides::*kTiming>
bool set_ms(Settings& s, std::string_view value, std::string& must_be) {
  // Parsed into a local first, so a refused value leaves the optional as it was: still empty if
  // the setting was never given.
  int ms = 0;
  if (!parse_whole_number(value, kLow, kHigh, ms)) {
    must_be =
        "a number of milliseconds from " + std::to_string(kLow) + " to " + std::to_string(kHigh);
    return false;
  }
  s.play.timing.*kTiming = ms;
  return true;
}
// These limits serve tone-ms, gap-ms and first-tone-ms. The usage lines of those rows spell out
// 20-10000 as plain text, so a change here has to be made there as well.
constexpr int kShortestToneMs = 20;
constexpr int kLongestToneMs = 10000;

bool set_level(Settings& s, std::string_view value, std::string& must_be) {
  // Within half a step of the chip's range: the nearest step is one it has.
  if (parse_decimal(value, kQuietestToneDbfs - kLevelStepDb / 2,
                    kLoudestToneDbfs + kLevelStepDb / 2, s.level_dbfs)) {
    return true;
  }
  // The figures are written out here and again in the row's usage line, so they have to follow
  // kQuietestToneDbfs and kLoudestToneDbfs by hand.
  must_be = "a level in dBFS from -65.25 to -18";
  return false;
}

bool set_twist(Settings& s, std::string_view value, std::string& must_be) {
  // The widest twist has one group at the loudest level and the other at the quietest: -18 -
  // (-65.25) = 47.25 dB. A negative value puts the low group above the high one.
  constexpr double kWidest = kLoudestToneDbfs - kQuietestToneDbfs;
  if (parse_decimal(value, -kWidest, kWidest, s.twist_db)) return true;
  must_be = "a number of dB from -47.25 to 47.25";
  return false;
}

// The longest transmit time-out: an hour.
constexpr int kLongestTimeOutS = 3600;

bool set_time_out(Settings& s, std::string_view value, std::string& must_be) {
  int seconds = 0;
  if (!parse_whole_number(value, 1, kLongestTimeOutS, seconds)) {
    must_be = "a number of seconds from 1 to " + std::to_string(kLongestTimeOutS);
    return false;
  }
  // Given in seconds, kept in milliseconds. The upper limit keeps the product small: 3600 * 1000 =
  // 3,600,000 fits easily in a 32-bit int. Zero is refused, so this setting cannot ask for a
  // time-out of no length.
  s.play.time_out_ms = seconds * 1000;
  return true;
}

// Gives each rig setting a function of the shape the table wants, with the setting fixed at
// compile time. The check and the must_be text come from apply_rig_setting.
template <RigSetting kSetting>
bool set_rig(Settings& s, std::string_view value, std::string& must_be) {
  return apply_rig_setting(s.rig, kSetting, value, must_be);
}

// A byte of --send as the error names it: itself when it can be shown, else its value.
std::string shown_byte(unsigned char byte) {
  // The space is left out of the printable range, since ' ' in quotes is easily overlooked; it is
  // named 0x20. A byte above ASCII, such as 0xE4, is shown by its value as well.
  if (byte > 0x20 && byte < 0x7F) return std::string("'") + static_cast<char>(byte) + "'";
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", byte);
  return hex;
}

// The symbols of a stored sequence, letters in either case, at most as many as a slot plays.
bool set_send(Settings& s, std::string_view value, std::string& must_be) {
  std::string symbols;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(value[i]);
    // Only a to z are shifted, by 32 ('d' 100 becomes 'D' 68), whatever the locale. Upper case is
    // what gets stored: "*0p1d" becomes "*0P1D".
    const unsigned char upper = byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte;
    if (tone_index(upper) < 0) {
      // The position counts bytes from 1, and the byte is shown as typed, not in upper case: "12x"
      // is refused with byte 3, 'x'. In UTF-8 text an accented letter is two bytes, and the first
      // of them is the one named.
      must_be = "DTMF symbols (0-9, *, #, A-D, P for a pause), and byte " + std::to_string(i + 1) +
                ", " + shown_byte(byte) + ", is none";
      return false;
    }
    symbols.push_back(static_cast<char>(upper));
  }
  // Tested after the loop, so an overlong text that also holds a wrong byte is reported for the
  // byte. Pauses count as symbols here. s.send is set only once both checks have passed.
  if (symbols.size() > static_cast<std::size_t>(kMaxSymbols)) {
    must_be = "at most " + std::to_string(kMaxSymbols) + " symbols, as a slot plays";
    return false;
  }
  s.send = symbols;
  return true;
}

bool set_slot(Settings& s, std::string_view value, std::string& must_be) {
  // slot_for_key returns 0 for a character that is no key, and a value that is not exactly one
  // character gets the same 0, so "10" is refused like an unknown key.
  const std::uint8_t slot = value.size() == 1 ? slot_for_key(value[0]) : 0;
  if (slot == 0) {
    must_be = "a key of the menu: 1-9, 0, #, + or A-L";
    return false;
  }
  s.slot = slot;
  return true;
}

bool set_log_format(Settings& s, std::string_view value, std::string& must_be) {
  // Paired by position with kLogFormatWords, which lives in the log's header: a new format needs
  // its enum value, its word there and its entry here, all in the same order.
  constexpr LogFormat kFormats[] = {LogFormat::kText, LogFormat::kJson};
  static_assert(std::size(kFormats) == std::size(kLogFormatWords));
  std::size_t index = 0;
  if (!choose(kLogFormatWords, value, index, must_be)) return false;
  s.log_format = kFormats[index];
  return true;
}

// Each row sets either .flag or .apply, not both. ptt-data has .apply but no .argument, so it is a
// flag of the settings and is applied with an empty value when given as an option. Rows that
// complete words also fill .words, from the list their check uses where they share one. Designated
// initialisers must follow the order of SettingRow's fields; a field left out keeps its default,
// so a row without .variable has no environment variable. The lambdas capture nothing, as they
// must to become function pointers.
const SettingRow kRows[] = {
    {.long_name = "help",
     .short_name = 'h',
     .help = "show this help and exit",
     .flag = &Options::help},
    {.long_name = "version",
     .short_name = 'V',
     .help = "show the version and exit",
     .flag = &Options::version},
    {.long_name = "config",
     .short_name = 'c',
     .argument = "FILE",
     .help = "read exactly this configuration file (no search)",
     .apply =
         [](Settings& s, std::string_view v, std::string&) {
           // The path is copied, since the view belongs to the caller, and it is not opened here:
           // a name that does not exist is no error at this point.
           s.config_file = std::string(v);
           return true;
         },
     .completion = Completion::kFile},
    {.long_name = "wav",
     .short_name = 'o',
     .argument = "FILE",
     .variable = "TASTON_WAV",
     .help = "record the chip's sound to this WAV file",
     .apply =
         [](Settings& s, std::string_view v, std::string&) {
           s.sound.wav_path = v;
           return true;
         },
     .completion = Completion::kFile},
    {.long_name = "wav-rate",
     .argument = "HZ",
     .variable = "TASTON_WAV_RATE",
     .help = recording_rate_help(),
     .apply =
         [](Settings& s, std::string_view v, std::string& must_be) {
           // The result and the must_be text are passed on unchanged, so the wording of this error
           // belongs to parse_recording_rate.
           return parse_recording_rate(v, s.sound.wav_rate_hz, must_be);
         }},
    {.long_name = "screen",
     .argument = "FILE",
     .variable = "TASTON_SCREEN",
     .help = "write the final screen to this text file",
     .apply =
         [](Settings& s, std::string_view v, std::string&) {
           s.screen_path = std::string(v);
           return true;
         },
     .completion = Completion::kFile},
    {.long_name = "opl",
     .argument = "KIND",
     .variable = "TASTON_OPL",
     .help = "the chip: emulated, none or hardware",
     .apply = set_opl,
     .completion = Completion::kWord,
     .words = kOplWords},
    {.long_name = "chip",
     .argument = "HOW",
     .variable = "TASTON_CHIP",
     .help = "the synthesis: core (the default: our own) or full (the library's)",
     .apply = set_chip,
     .completion = Completion::kWord,
     .words = kChipPathWords},
    {.long_name = "device",
     .short_name = 'd',
     .argument = "NAME",
     .help = "the sound device by name; none: no sound device",
     .apply = set_device,
     .completion = Completion::kDevice},
    {.long_name = "list-devices",
     .help = "list the sound devices' names and exit",
     .flag = &Options::list_devices},
    {.long_name = "rig-model",
     .short_name = 'm',
     .argument = "ID",
     .variable = "TASTON_RIG_MODEL",
     .help = "key a transmitter through this Hamlib rig model",
     .apply = set_rig<RigSetting::kModel>},
    {.long_name = "rig-file",
     .short_name = 'r',
     .argument = "DEVICE",
     .variable = "TASTON_RIG_FILE",
     .help = "the rig's device, or a rigctld's HOST:PORT",
     .apply = set_rig<RigSetting::kRigFile>,
     .completion = Completion::kFile},
    {.long_name = "ptt-type",
     .short_name = 'P',
     .argument = "TYPE",
     .variable = "TASTON_PTT_TYPE",
     .help = "the PTT: RIG, DTR, RTS, CM108, GPIO, GPION or PARALLEL",
     .apply = set_rig<RigSetting::kPttType>,
     .completion = Completion::kWord,
     .words = kPttTypeWords},
    {.long_name = "ptt-file",
     .short_name = 'p',
     .argument = "DEVICE",
     .variable = "TASTON_PTT_FILE",
     .help = "the PTT's device, when it is not the rig's",
     .apply = set_rig<RigSetting::kPttFile>,
     .completion = Completion::kFile},
    {.long_name = "serial-speed",
     .short_name = 's',
     .argument = "BAUD",
     .variable = "TASTON_SERIAL_SPEED",
     .help = "the rig's serial port speed",
     .apply = set_rig<RigSetting::kSerialSpeed>},
    {.long_name = "set-conf",
     .short_name = 'C',
     .argument = "PARM=VAL[,...]",
     .variable = "TASTON_SET_CONF",
     .help = "set Hamlib's configuration parameters, as rigctl -C does",
     .apply = set_rig<RigSetting::kSetConf>,
     .repeatable = true},
    {.long_name = "rig-debug",
     .argument = "LEVEL",
     .variable = "TASTON_RIG_DEBUG",
     .help = "Hamlib's messages to stderr: none (the default) to cache",
     .apply = set_rig<RigSetting::kDebugLevel>,
     .completion = Completion::kWord,
     .words = kRigDebugWords},
    {.long_name = "ptt-lead",
     .argument = "MS",
     .variable = "TASTON_PTT_LEAD",
     .help = ptt_timing_help<&RigSettings::lead_ms>("PTT on this long before the first tone"),
     .apply = set_rig<RigSetting::kPttLead>},
    {.long_name = "ptt-tail",
     .argument = "MS",
     .variable = "TASTON_PTT_TAIL",
     .help = ptt_timing_help<&RigSettings::tail_ms>("PTT off this long after the last tone"),
     .apply = set_rig<RigSetting::kPttTail>},
    // Level, timing, time-out: how each sequence goes out.
    {.long_name = "tone-ms",
     .argument = "MS",
     .variable = "TASTON_TONE_MS",
     .help = "each tone this long (20-10000), over the file's TL",
     .apply = set_ms<kShortestToneMs, kLongestToneMs, &TimingOverrides::tone_ms>},
    {.long_name = "gap-ms",
     .argument = "MS",
     .variable = "TASTON_GAP_MS",
     .help = "the silence after each tone (20-10000), over TP",
     .apply = set_ms<kShortestToneMs, kLongestToneMs, &TimingOverrides::gap_ms>},
    {.long_name = "pause-ms",
     .argument = "MS",
     .variable = "TASTON_PAUSE_MS",
     .help = "the pause P this long (100-60000), over ZP",
     .apply = set_ms<100, 60000, &TimingOverrides::pause_ms>},
    {.long_name = "first-tone-ms",
     .argument = "MS",
     .variable = "TASTON_FIRST_TONE_MS",
     .help = "a sequence's first tone this long (20-10000)",
     .apply = set_ms<kShortestToneMs, kLongestToneMs, &TimingOverrides::first_tone_ms>},
    {.long_name = "level",
     .argument = "DBFS",
     .variable = "TASTON_LEVEL",
     .help = "each tone's level, -65.25 to -18 (the loudest, the default)",
     .apply = set_level},
    {.long_name = "twist",
     .argument = "DB",
     .variable = "TASTON_TWIST",
     .help = "the high group's level over the low group's (0)",
     .apply = set_twist},
    {.long_name = "tot",
     .argument = "SECONDS",
     .variable = "TASTON_TOT",
     .help = "transmit time-out: never keyed (without a rig, sounding) longer",
     .apply = set_time_out},
    {.long_name = "ptt-data",
     .variable = "TASTON_PTT_DATA",
     .help = "PTT on the data port (Hamlib's ON_DATA; the variable: 1 or 0)",
     .apply = set_rig<RigSetting::kPttData>},
    // A sequence from the command line, and the log of what was sent.
    {.long_name = "send",
     .argument = "SEQUENCE",
     .help = "send these symbols (0-9, *, #, A-D, P a pause) once and exit",
     .apply = set_send},
    {.long_name = "slot",
     .argument = "KEY",
     .help = "send the sequence stored for this key (1-9, 0, #, +, A-L) once and exit",
     .apply = set_slot},
    {.long_name = "log",
     .argument = "FILE",
     .variable = "TASTON_LOG",
     .help = "append a line for each sequence sent to this file; -: standard error",
     .apply =
         [](Settings& s, std::string_view v, std::string&) {
           // "-", which the usage line gives as standard error, is stored like any other path;
           // nothing here treats it specially.
           s.log_path = std::string(v);
           return true;
         },
     .completion = Completion::kFile},
    {.long_name = "log-format",
     .argument = "FORMAT",
     .variable = "TASTON_LOG_FORMAT",
     .help = "the log's lines: text (the default) or json",
     .apply = set_log_format,
     .completion = Completion::kWord,
     .words = kLogFormatWords},
};

}  // namespace

// The span points at a static array and stays valid for the whole run. Some usage texts are made
// at run time, so the table is filled during static initialisation; a static initialiser in
// another file must not rely on it being ready.
std::span<const SettingRow> setting_rows() { return kRows; }

// must_be has to read on after "must be" and carry no full stop. With set_opl's words: --opl must
// be emulated, none or hardware, not "x".
std::string bad_value_text(std::string_view given_as, std::string_view must_be,
                           std::string_view value) {
  return std::string(given_as) + " must be " + std::string(must_be) + ", not \"" +
         std::string(value) + "\"";
}

}  // namespace taston
