// The whole program in-process: a memory file system, scripted keys, a virtual clock and the
// screen model, with the emulated card (or none) on the port bus.
#include "main/program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "chip/registers.h"
#include "console/pc_keys.h"
#include "testing/config_file_builder.h"
#include "testing/console_rig.h"
#include "testing/fake_transmitter.h"
#include "testing/program_rig.h"
#include "testing/recording_bus.h"
#include "testing/sample_config.h"
#include "testing/screen_texts.h"
#include "testing/scripted_keys.h"

namespace taston {
namespace {

using namespace taston::test;

const std::string kStars = " " + std::string(78, '*');
const std::string kTitle =
    " *                    WAHLTAST-SENDUNG F\x9AR ALLGEMEINE ANWENDUNG               *";

TEST(Program, SessionWithTheSampleConfigurationShowsEveryScreen) {
  ProgramRig rig;
  ASSERT_EQ(rig.run(sample_config(), {' ', '1', kEscKey}), 0);
  ASSERT_EQ(rig.snapshots.shots.size(), 3u);

  const Screen& card_screen = rig.snapshots.shots[0];
  EXPECT_EQ(row_text(card_screen, 10), address_row(0x388));

  const Screen& ready = rig.snapshots.shots[1];
  EXPECT_EQ(row_text(ready, 1), kStars);
  EXPECT_EQ(row_text(ready, 2), kTitle);
  EXPECT_EQ(row_text(ready, 3), kStars);
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(ready.cell(col, 2).attr, 0x1F) << col;   // white on blue
    EXPECT_EQ(ready.cell(col, 10).attr, 0x70) << col;  // black on light grey
    EXPECT_EQ(ready.cell(col, 25).attr, 0x1C) << col;  // light red on blue
  }
  EXPECT_EQ(row_text(ready, 7).substr(0, 30), "  1     Zentrale        030123");
  EXPECT_EQ(row_text(ready, 25), kPromptRow);
  EXPECT_FALSE(ready.cursor_visible());

  // Slot 1 holds ten symbols; ESC then keys both channels off.
  EXPECT_EQ(rig.tones_played(), 10);
  const auto writes = rig.bus.writes();
  ASSERT_GE(writes.size(), 4u);
  const std::vector<int> last = {writes[writes.size() - 4].value, writes[writes.size() - 3].value,
                                 writes[writes.size() - 2].value, writes[writes.size() - 1].value};
  EXPECT_EQ(last, (std::vector<int>{Opl2::key_block_frequency(0), 0x00,
                                    Opl2::key_block_frequency(1), 0x00}));

  EXPECT_EQ(row_text(rig.screen, 13), kCreditRow);
  for (int row = 1; row <= 25; ++row) {
    if (row != 13) {
      EXPECT_EQ(row_text(rig.screen, row), "") << row;
    }
    EXPECT_EQ(rig.screen.cell(1, row).attr, 0x07);
  }
}

// As main() builds it, the machine makes a tone's register writes ahead of the clock: the waits
// that sleep are fewer, and every port operation, its stamp and every screen stay the same.
TEST(Program, WritesMadeAheadOfTheClockKeepEveryStampAndScreen) {
  ProgramRig in_step;
  ProgramRig ahead({.writes_ahead = true});
  ASSERT_EQ(in_step.run(sample_config(), {' ', '1', '2', kEscKey}), 0);
  ASSERT_EQ(ahead.run(sample_config(), {' ', '1', '2', kEscKey}), 0);
  EXPECT_EQ(ahead.tones_played(), 20);
  EXPECT_EQ(ahead.bus.ops, in_step.bus.ops);
  EXPECT_EQ(ahead.time.now_us(), in_step.time.now_us());
  ASSERT_EQ(ahead.snapshots.shots.size(), in_step.snapshots.shots.size());
  for (std::size_t i = 0; i < ahead.snapshots.shots.size(); ++i) {
    for (int row = 1; row <= Screen::kRows; ++row) {
      EXPECT_EQ(row_text(ahead.snapshots.shots[i], row), row_text(in_step.snapshots.shots[i], row))
          << "screen " << i << " row " << row;
    }
  }
  EXPECT_LT(ahead.time.sleeps(), in_step.time.sleeps() / 2);
}

TEST(Program, KeysSelectTheirSlotsAndNothingElse) {
  // Slot n plays n tones, so the count tells which slot a key chose.
  ConfigFileBuilder config;
  for (int slot = 1; slot <= 24; ++slot) {
    char key[4];
    std::snprintf(key, sizeof key, "%02d=", slot);
    config.set(key, std::string(slot, '5') + "\r\n");
  }
  struct KeyCase {
    std::vector<int> codes;
    int tones;
  };
  const std::vector<int> up = {kExtendedKey, scan::kUp}, f7 = {kExtendedKey, scan::kF1 + 6};
  const KeyCase cases[] = {
      {{'1'}, 1},       {{'9'}, 9},  {{'0'}, 10}, {{'#'}, 11}, {{'+'}, 12},        {{'a'}, 13},
      {{'A'}, 13},      {{'l'}, 24}, {{'L'}, 24}, {{'M'}, 0},  {{'*'}, 0},         {{' '}, 0},
      {{kEnterKey}, 0}, {up, 0},     {f7, 0},     {{0x85}, 0}, {{'1', '2'}, 1 + 2}};
  for (const KeyCase& c : cases) {
    ProgramRig rig;
    rig.keys.push(' ');  // the card screen
    for (int code : c.codes) rig.keys.push(code);
    EXPECT_EQ(rig.run(config.build(), {}), 0);
    EXPECT_EQ(rig.tones_played(), c.tones) << "first code " << c.codes[0];
  }
}

TEST(Program, ConfigurationFaultEndsWithoutTouchingThePorts) {
  ProgramRig rig;
  EXPECT_EQ(rig.run("01=1\r\n"), 1);
  EXPECT_TRUE(rig.bus.ops.empty());
  EXPECT_TRUE(rig.snapshots.shots.empty());
  EXPECT_EQ(rig.time.now_us(), 5000 * 1000);
  EXPECT_EQ(row_text(rig.screen, 13), kCreditRow);
}

TEST(Program, EscAtTheNoCardScreenEndsBeforeTheTitleBox) {
  ProgramRig rig({.with_card = false});
  EXPECT_EQ(rig.run(sample_config(), {kEscKey}), 0);
  ASSERT_EQ(rig.snapshots.shots.size(), 1u);
  EXPECT_EQ(row_text(rig.snapshots.shots[0], 13), "           Abbruch mit ESC !");
  EXPECT_EQ(rig.bus.ops.size(), 58u * 10u);  // the probes only: no set-up, no tones
  EXPECT_EQ(row_text(rig.screen, 13), kCreditRow);
}

TEST(Program, WithoutACardAnyKeyGoesOnSilently) {
  ProgramRig rig({.with_card = false});
  EXPECT_EQ(rig.run(sample_config(), {'x', '5', kEscKey}), 0);
  ASSERT_EQ(rig.snapshots.shots.size(), 3u);
  EXPECT_EQ(row_text(rig.snapshots.shots[1], 2), kTitle);
  EXPECT_EQ(rig.tones_played(), 9);  // written to 270h/271h, where nothing answers
}

// Slots 1 and 2 hold ten symbols each (0301234567, 0301234568); TL:1 TP:1 ZP:1 (100 ms, 100 ms,
// 1000 ms).
TEST(Program, TheTransmitterIsKeyedForEachSequenceAndOffOtherwise) {
  ProgramRig rig;
  FakeTransmitter transmitter(rig.time);
  const PttKeying keying{transmitter, 200, 100};
  rig.ptt = &keying;
  ASSERT_EQ(rig.run(sample_config(), {' ', '1', 'x', '2', kEscKey}), 0);

  const std::vector<std::int64_t> on = rig.key_writes(true);
  const std::vector<std::int64_t> off = rig.key_writes(false);
  ASSERT_EQ(on.size(), 20u);
  ASSERT_GE(off.size(), 20u);  // and the chip's set-up and the keying off at the end
  const std::vector<PttSwitch> expected = {
      {false, 0, true},  // before anything is shown
      {true, on[0] - 200'000, false},
      {false, off[off.size() - 12] + 100'000, false},  // after slot 1's last tone
      {true, on[10] - 200'000, false},
      {false, off[off.size() - 2] + 100'000, false},  // after slot 2's last tone
      {false, rig.time.now_us(), true},               // at the exit screen
  };
  EXPECT_EQ(transmitter.switches, expected);
  EXPECT_EQ(transmitter.asked_late, 0);
  // One sequence after the other, each inside its own keying.
  EXPECT_LT(transmitter.switches[2].line_us, transmitter.switches[3].line_us);
  // Each tone keeps its length and the silence after it: 210 ms from key-on to key-on.
  for (std::size_t i = 1; i < 10; ++i) EXPECT_EQ(on[i] - on[i - 1], 210'000) << i;
}

// The tones' levels are the carriers' total levels the set-up writes; nothing else moves.
TEST(Program, TheTonesLevelsAreTheCarriersTotalLevels) {
  std::vector<TimedWrite> writes[2];
  for (int quiet = 0; quiet < 2; ++quiet) {
    ProgramRig rig;
    if (quiet) rig.levels = {16, 13};
    ASSERT_EQ(rig.run(sample_config(), {' ', '1', kEscKey}), 0);
    writes[quiet] = rig.bus.register_writes();
  }
  ASSERT_EQ(writes[0].size(), writes[1].size());
  int changed = 0;
  for (std::size_t i = 0; i < writes[0].size(); ++i) {
    TimedWrite expected = writes[0][i];
    if (expected.reg == Opl2::kLevels + Opl2::carrier(0)) expected.value = 16;
    if (expected.reg == Opl2::kLevels + Opl2::carrier(1)) expected.value = 13;
    changed += !(expected == writes[0][i]);
    EXPECT_EQ(writes[1][i], expected) << i;
  }
  EXPECT_EQ(changed, 2);
}

TEST(Program, TheTransmitterIsUnkeyedBeforeAFaultScreen) {
  ProgramRig rig;
  FakeTransmitter transmitter(rig.time);
  const PttKeying keying{transmitter, 200, 100};
  rig.ptt = &keying;
  EXPECT_EQ(rig.run("01=1\r\n", {}), 1);
  EXPECT_EQ(transmitter.switches, (std::vector<PttSwitch>{{false, 0, true}}));
  EXPECT_EQ(rig.time.now_us(), 5000 * 1000);
}

// Only a program that read its configuration looks for the card (and may say why none was found).
TEST(Program, TheCardIsSoughtOnlyAfterTheConfigurationWasRead) {
  struct Case {
    const char* name;
    std::string config;
    std::initializer_list<int> keys;
    bool sought;
  };
  const Case cases[] = {
      {"read", sample_config(), {' ', kEscKey}, true},
      {"ESC at the no-card screen", sample_config(), {kEscKey}, true},
      {"a configuration fault", "01=1\r\n", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRig rig({.with_card = c.keys.size() != 1});
    bool sought = !c.sought;
    rig.start.card_sought = &sought;
    rig.run(c.config, c.keys);
    EXPECT_EQ(sought, c.sought);
  }
}

// A rig that refused a command or did not confirm the last unkey: the program's status says the
// transmitter may still be keyed, on every way out; the transmitter is finished once, last.
TEST(Program, ARigThatFailedEndsWithAStatusOfItsOwn) {
  struct Case {
    const char* name;
    std::string config;
    std::initializer_list<int> keys;
    bool rig_failed;
    int status;
  };
  const Case cases[] = {
      {"ESC, the rig fine", sample_config(), {' ', '1', kEscKey}, false, 0},
      {"ESC, the rig failed", sample_config(), {' ', '1', kEscKey}, true, kPttFailedStatus},
      {"a configuration fault, the rig fine", "01=1\r\n", {}, false, 1},
      {"a configuration fault, the rig failed", "01=1\r\n", {}, true, kPttFailedStatus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRig rig;
    FakeTransmitter transmitter(rig.time);
    transmitter.rig_failed = c.rig_failed;
    const PttKeying keying{transmitter, 200, 100};
    rig.ptt = &keying;
    EXPECT_EQ(rig.run(c.config, c.keys), c.status);
    EXPECT_EQ(transmitter.finishes, 1);
    EXPECT_EQ(transmitter.switches_at_finish, transmitter.switches.size());
  }
}

struct MenuCase {
  const char* name;
  std::string menu;
  // Rows 4 to 24 as shown (trailing spaces dropped), after the menu has been drawn.
  std::vector<std::string> rows;
};

std::vector<std::string> numbered_lines(int first, int last) {
  std::vector<std::string> rows;
  for (int n = first; n <= last; ++n) rows.push_back("Zeile " + std::to_string(n));
  return rows;
}

std::string crlf_lines(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n) text += "Zeile " + std::to_string(n) + "\r\n";
  return text;
}

TEST(Program, MenuWrapsAndScrollsInsideItsWindow) {
  const std::string line80(80, 'x');
  std::vector<MenuCase> cases = {
      {"80 columns then CR LF leave an empty row", line80 + "\r\nnext", {line80, "", "next"}},
      {"LF alone keeps the column", "ab\ncd\nef", {"ab", "  cd", "    ef"}},
      {"21 lines with CR LF scroll once", crlf_lines(21), numbered_lines(2, 21)},
      {"30 lines scroll the menu only", crlf_lines(30), numbered_lines(11, 30)},
  };
  cases[2].rows.push_back("");
  cases[3].rows.push_back("");
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigFileBuilder config;
    config.set("ME=", c.menu + "*\r\n");
    ProgramRig rig;
    ASSERT_EQ(rig.run(config.build(), {' ', kEscKey}), 0);
    const Screen& shown = rig.snapshots.shots.at(1);
    for (int row = 4; row <= 24; ++row) {
      const size_t i = row - 4;
      EXPECT_EQ(row_text(shown, row), i < c.rows.size() ? c.rows[i] : "") << "row " << row;
    }
    EXPECT_EQ(row_text(shown, 3), kStars);
    EXPECT_EQ(row_text(shown, 25), kPromptRow);
  }
}

TEST(Program, NarrowScreenIgnoresTheWindowsAndUsesTheWholeScreen) {
  ProgramRig rig({.columns = 60});
  ASSERT_EQ(rig.run(sample_config(), {' ', kEscKey}), 0);
  const Screen& shown = rig.snapshots.shots.at(1);
  EXPECT_EQ(shown.window_right(), 60);
  EXPECT_EQ(shown.window_top(), 1);
  // The status line's clrscr clears the whole screen, and the prompt wraps at column 60.
  EXPECT_EQ(row_text(shown, 1), kPromptRow.substr(0, 60));
  EXPECT_EQ(row_text(shown, 2), kPromptRow.substr(60));
  EXPECT_EQ(shown.cell(1, 25).attr, 0x1C);
  EXPECT_EQ(rig.tones_played(), 0);
}

}  // namespace
}  // namespace taston
