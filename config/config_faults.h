#pragma once

#include <string>

#include "console/console.h"

namespace taston {

// The faults of the configuration reader. Each clears the screen, prints its lines and holds
// them for five seconds so that the operator can read them before the program ends.

// The configuration file was not found or could not be opened.
void show_file_missing(Console& con);
// The file ended in the key scan while keys were still missing.
void show_data_missing(Console& con);
// The file ended inside a value, before the byte that ends it.
void show_value_cut_off(Console& con);
// The menu text ran on for more than 2100 bytes without its '*'.
void show_text_too_long(Console& con);

// The three timing keys, each with its own fault line.
enum class TimingKey { kToneLength, kTonePause, kPauseSymbol };
// No digit followed the timing key.
void show_timing_fault(Console& con, TimingKey key);

// Which fault ended a reading, for a report beside the screen.
enum class ConfigFault {
  kNone,
  kFileMissing,
  kDataMissing,
  kValueCutOff,
  kTextTooLong,
  kToneLength,
  kTonePause,
  kPauseSymbol,
};
ConfigFault timing_fault(TimingKey key);

// The fault in one line of English, for standard error (the screen's German stays the report).
std::string fault_in_english(ConfigFault fault);

}  // namespace taston
