#pragma once

#include <array>

namespace taston {

// The faults that end a reading of the configuration.
enum class ConfigFault {
  kNone,
  kFileMissing,  // not found, or it could not be opened
  kDataMissing,  // the file ended in the key scan while keys were still missing
  kValueCutOff,  // the file ended inside a value, before the byte that ends it
  kTextTooLong,  // the menu text ran on for more than 2100 bytes without its '*'
  kToneLength,   // no digit after TL:
  kTonePause,    // no digit after TP:
  kPauseSymbol,  // no digit after ZP:
};

// The three timing keys, each with its own fault.
enum class TimingKey { kToneLength, kTonePause, kPauseSymbol };
ConfigFault timing_fault(TimingKey key);

// How a fault's screen prints its lines: printf (to standard output, where it is redirected
// the screen does not get them) or cprintf (into the console window, always on the screen).
enum class FaultPrint { kPrintf, kCprintf };

// What a fault tells: the screen's lines in code page 437, each printed by one call on a cleared
// screen (nullptr after the last), and one line of English for standard error.
struct ConfigFaultText {
  ConfigFault fault;
  FaultPrint print;
  std::array<const char*, 4> lines;
  const char* english;
};

// The row of a fault; kNone's has no lines and an empty English line.
const ConfigFaultText& config_fault_text(ConfigFault fault);

}  // namespace taston
