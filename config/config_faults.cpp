#include "config/config_faults.h"

namespace taston {

namespace {

constexpr std::uint16_t kFaultHoldMs = 5000;

}  // namespace

// The texts are code page 437: \x84 is a-umlaut, \x94 o-umlaut, \xE1 sharp s.

void show_file_missing(Console& con) {
  con.clrscr();
  con.printf("\r\n\r\n\r\n\r\n\r\n            Datei \"TASTON.cfg\" nicht vorhanden!!!");
  con.delay(kFaultHoldMs);
}

void show_data_missing(Console& con) {
  con.clrscr();
  con.printf("\r\n\r\n\r\n\r\n       Fehler der Datei \"TASTON.cfg\" !!!");
  con.printf("\r\n       Es sind nicht alle Daten gespeichert !");
  con.delay(kFaultHoldMs);
}

void show_value_cut_off(Console& con) {
  con.clrscr();
  con.printf("\r\n\r\n\r\n\r\n       Fehler der Datei \"TASTON.cfg\" !!!");
  con.printf("\r\n       Fehler liegt beim Lesen der Datei !");
  con.printf("\r\n       Es wurde bis zum Schlu\xE1 gelesen und nichts gefunden !");
  con.printf("\r\n       Es fehlt eine Angabe, die ben\x94tigt wird.");
  con.delay(kFaultHoldMs);
}

void show_text_too_long(Console& con) {
  con.clrscr();
  con.printf("\r\n\r\n\r\n\r\n       Fehler der Datei \"TASTON.cfg\" !!!");
  con.printf("\r\n       Ein Text ist l\x84nger als 2100 Zeichen !");
  con.printf("\r\n       Vielleicht das Sternchen vergessen !");
  con.delay(kFaultHoldMs);
}

// Unlike the others, this fault goes through the console window (cprintf), so it is shown even
// when standard output is redirected.
void show_timing_fault(Console& con, TimingKey key) {
  con.clrscr();
  con.cprintf("\r\n\r\n\r\n\r\n       Fehler der Datei \"TASTON.cfg\" !!!");
  switch (key) {
    case TimingKey::kToneLength:
      con.cprintf("\r\n       Fehler liegt bei der Tonl\x84ngen-Einstell. (TL)!");
      break;
    case TimingKey::kTonePause:
      con.cprintf("\r\n       Fehler liegt bei der Tonpausen-Einstell. (TP)!");
      break;
    case TimingKey::kPauseSymbol:
      con.cprintf("\r\n       Fehler liegt bei der Zwischenpausen-Einstell. (PP)!");
      break;
  }
  con.delay(kFaultHoldMs);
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
  return ConfigFault::kNone;
}

std::string fault_in_english(ConfigFault fault) {
  switch (fault) {
    case ConfigFault::kNone:
      return "";
    case ConfigFault::kFileMissing:
      return "the file is not present or cannot be opened";
    case ConfigFault::kDataMissing:
      return "not all data is stored: some of the 28 keys (ME=, TL:, TP:, ZP:, 01= to 24=) are "
             "missing";
    case ConfigFault::kValueCutOff:
      return "the file ends inside a value: a menu text without its '*' or a sequence without "
             "its line end";
    case ConfigFault::kTextTooLong:
      return "the menu text is longer than 2100 characters (is its '*' missing?)";
    case ConfigFault::kToneLength:
      return "no digit after TL: (the tone length)";
    case ConfigFault::kTonePause:
      return "no digit after TP: (the silence after each tone)";
    case ConfigFault::kPauseSymbol:
      return "no digit after ZP: (the length of the pause symbol P)";
  }
  return "";
}

}  // namespace taston
