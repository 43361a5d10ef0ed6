/*
 * Turns a configuration fault into the German message for the screen, the way it is to be printed
 * and an English explanation. The texts sit in one constant table whose row number is the fault's
 * numeric value, so a lookup is a plain index, and a compile-time check stops the build if table
 * and enumeration drift apart. A bad timing value takes one step more: its key is first mapped to
 * a fault, which then selects the row.
 */
#include "config/config_faults.h"

#include <cstddef>

namespace taston {

namespace {

// The texts are code page 437: \x84 is a-umlaut, \x94 o-umlaut, \xE1 sharp s.
constexpr const char* kFileFault = "\r\n\r\n\r\n\r\n       Fehler der Datei \"TASTON.cfg\" !!!";

// In the order of ConfigFault.
constexpr ConfigFaultText kTexts[] = {
    {ConfigFault::kNone, FaultPrint::kPrintf, {}, ""},
    {ConfigFault::kFileMissing,
     FaultPrint::kPrintf,
     {"\r\n\r\n\r\n\r\n\r\n            Datei \"TASTON.cfg\" nicht vorhanden!!!"},
     "the file is not present or cannot be opened"},
    {ConfigFault::kDataMissing,
     FaultPrint::kPrintf,
     {kFileFault, "\r\n       Es sind nicht alle Daten gespeichert !"},
     "not all data is stored: some of the 28 keys (ME=, TL:, TP:, ZP:, 01= to 24=) are missing"},
    {ConfigFault::kValueCutOff,
     FaultPrint::kPrintf,
     {kFileFault, "\r\n       Fehler liegt beim Lesen der Datei !",
      "\r\n       Es wurde bis zum Schlu\xE1 gelesen und nichts gefunden !",
      "\r\n       Es fehlt eine Angabe, die ben\x94tigt wird."},
     "the file ends inside a value: a menu text without its '*' or a sequence without its line "
     "end"},
    {ConfigFault::kTextTooLong,
     FaultPrint::kPrintf,
     {kFileFault, "\r\n       Ein Text ist l\x84nger als 2100 Zeichen !",
      "\r\n       Vielleicht das Sternchen vergessen !"},
     "the menu text is longer than 2100 characters (is its '*' missing?)"},
    // Unlike the others, the timing faults go through the console window (cprintf), so they are
    // shown even when standard output is redirected.
    {ConfigFault::kToneLength,
     FaultPrint::kCprintf,
     {kFileFault, "\r\n       Fehler liegt bei der Tonl\x84ngen-Einstell. (TL)!"},
     "no digit after TL: (the tone length)"},
    {ConfigFault::kTonePause,
     FaultPrint::kCprintf,
     {kFileFault, "\r\n       Fehler liegt bei der Tonpausen-Einstell. (TP)!"},
     "no digit after TP: (the silence after each tone)"},
    {ConfigFault::kPauseSymbol,
     FaultPrint::kCprintf,
     {kFileFault, "\r\n       Fehler liegt bei der Zwischenpausen-Einstell. (PP)!"},
     "no digit after ZP: (the length of the pause symbol P)"},
};

// Compares each row's own fault with its position; two swapped rows would otherwise show the wrong
// message without any error.
constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < std::size(kTexts); ++i) {
    if (static_cast<std::size_t>(kTexts[i].fault) != i) return false;
  }
  return true;
}
// The order check alone would accept a table cut short at its end, so the size is tied to the last
// fault: kPauseSymbol is 7, hence eight rows. A fault added after it needs this line changed too.
static_assert(rows_in_order() &&
                  std::size(kTexts) == static_cast<std::size_t>(ConfigFault::kPauseSymbol) + 1,
              "one row for each fault, in the order of ConfigFault");

}  // namespace

// The reference is to static storage, so it stays valid for the whole run.
const ConfigFaultText& config_fault_text(ConfigFault fault) {
  const auto i = static_cast<std::size_t>(fault);
  // A value outside the table, such as 8, gets the kNone row with its empty explanation instead of
  // reading past the end.
  return i < std::size(kTexts) ? kTexts[i] : kTexts[0];
}

ConfigFault timing_fault(TimingKey key) {
  switch (key) {
    case TimingKey::kToneLength:
      return ConfigFault::kToneLength;
    case TimingKey::kTonePause:
      return ConfigFault::kTonePause;
    case TimingKey::kPauseSymbol:
      return ConfigFault::kPauseSymbol;
  }
  // Reached only by a key without a case above, which therefore counts as no fault.
  return ConfigFault::kNone;
}

}  // namespace taston
