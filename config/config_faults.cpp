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

}  // namespace taston
