/*
 * Runs config_fault_screen on a test console and compares what it leaves behind. The first test
 * goes through a table of faults and checks the full screen and the time that passed on the rig's
 * clocks. The second gives a console of its own a temporary file as output, to see which faults
 * land on the screen and which in the file.
 */
#include "main/screens.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/console_rig.h"

namespace taston {
namespace {
using namespace taston::test;

// Must agree with the hold in screens.cpp, which is private there: 5000 ms are 5,000,000 us.
constexpr std::int64_t kFaultHoldUs = 5'000'000;

// The first line of each fault text below except that of the missing file.
const std::string kHead = "       Fehler der Datei \"TASTON.cfg\" !!!";

// The row counts from 1, and the lines follow it without a gap. An empty row inside a text would
// need an empty string in the list.
struct FaultScreenCase {
  ConfigFault fault;
  int first_row;
  std::vector<std::string> lines;
};

const FaultScreenCase kFaultScreens[] = {
    {ConfigFault::kFileMissing, 6, {"            Datei \"TASTON.cfg\" nicht vorhanden!!!"}},
    {ConfigFault::kDataMissing, 5, {kHead, "       Es sind nicht alle Daten gespeichert !"}},
    {ConfigFault::kValueCutOff,
     5,
     {kHead, "       Fehler liegt beim Lesen der Datei !",
      "       Es wurde bis zum Schlu\xE1 gelesen und nichts gefunden !",
      "       Es fehlt eine Angabe, die ben\x94tigt wird."}},
    {ConfigFault::kTextTooLong,
     5,
     {kHead, "       Ein Text ist l\x84nger als 2100 Zeichen !",
      "       Vielleicht das Sternchen vergessen !"}},
    {ConfigFault::kToneLength,
     5,
     {kHead, "       Fehler liegt bei der Tonl\x84ngen-Einstell. (TL)!"}},
    {ConfigFault::kTonePause, 5, {kHead, "       Fehler liegt bei der Tonpausen-Einstell. (TP)!"}},
    {ConfigFault::kPauseSymbol,
     5,
     {kHead, "       Fehler liegt bei der Zwischenpausen-Einstell. (PP)!"}},
};

// The whole screen cleared, the fault's lines from their row on and blank elsewhere, held for
// five seconds on the clock.
TEST(ConfigFaultScreen, ClearsTheScreenAndHoldsTheFaultForFiveSeconds) {
  for (const FaultScreenCase& c : kFaultScreens) {
    SCOPED_TRACE(config_fault_text(c.fault).english);
    ConsoleRig rig;
    // Something to clear: if the screen were not wiped, this text would stay in a row expected to
    // be blank.
    rig.console.cprintf("Text shown before the file is read");
    config_fault_screen(rig.console, c.fault);
    std::vector<std::string> expected(Screen::kRows);
    // Rows count from 1 and the vector from 0: with first_row 5, the first line goes to
    // expected[4].
    for (std::size_t i = 0; i < c.lines.size(); ++i) expected[c.first_row - 1 + i] = c.lines[i];
    std::vector<std::string> rows;
    for (int row = 1; row <= Screen::kRows; ++row) rows.push_back(row_text(rig.screen, row));
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(rig.time.now_us(), kFaultHoldUs);
    EXPECT_EQ(rig.clock.now_us(), kFaultHoldUs);
  }
}

// printf output goes to standard output and misses the screen when it is redirected; only the
// timing faults are written into the console window.
TEST(ConfigFaultScreen, OnlyTimingFaultsReachTheScreenWhenOutputIsRedirected) {
  struct Case {
    ConfigFault fault;
    bool on_screen;
    std::string redirected;
  };
  const Case cases[] = {
      {ConfigFault::kDataMissing, false,
       "\r\n\r\n\r\n\r\n" + kHead + "\r\n       Es sind nicht alle Daten gespeichert !"},
      {ConfigFault::kToneLength, true, ""},
  };
  for (const Case& c : cases) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ConsoleRig rig;
    // Shares the rig's screen, keys and time but prints to the temporary file, so both places can
    // be examined after one call.
    Console con(rig.screen, rig.keys, rig.time, nullptr, out);
    config_fault_screen(con, c.fault);
    EXPECT_EQ(row_text(rig.screen, 5), c.on_screen ? kHead : "");
    // Longer than either expected text, so that surplus output would show; the resize then cuts
    // the buffer to what was read.
    std::string written(256, '\0');
    std::rewind(out);
    written.resize(std::fread(written.data(), 1, written.size(), out));
    std::fclose(out);
    EXPECT_EQ(written, c.redirected);
  }
}

}  // namespace
}  // namespace taston
