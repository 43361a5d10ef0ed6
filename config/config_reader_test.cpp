/*
 * Feeds configuration texts to ausl through an in-memory file system and checks the tables it
 * fills or the fault it shows. The AuslTest fixture owns console, clocks, files, environment and
 * tables; its read() stores the text beside the program file and then calls ausl. Success rows
 * bring their own check of the tables, fault rows bring the screen lines they expect. Many rows
 * start from ConfigFileBuilder's complete default file and change one or two keys, so the outcome
 * can be put down to that change. The last tests cover named files, failed searches and redirected
 * output.
 */
#include "config/config_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "config/environment.h"
#include "testing/config_file_builder.h"
#include "testing/console_rig.h"
#include "testing/map_environment.h"
#include "testing/memory_file_system.h"

namespace taston {
namespace {
using namespace taston::test;

// In microseconds. It is compared for equality, so a second hold or an extra wait fails the test
// as well.
constexpr std::int64_t kFaultHoldUs = 5'000'000;
// The fixture's current directory. The program file lies here, so the search succeeds without a
// PATH; kConfigPath must stay in the same folder.
const char* const kProgramDir = "/prog";
const char* const kConfigPath = "/prog/TASTON.cfg";
// Marks the screen before reading: still there after success, gone after a fault.
const char* const kEarlierText = "Text shown before the file is read";

// The played part of a row: the bytes before the first CR, LF, space or NUL.
std::string sequence(const ConfigTables& tables, int slot) {
  // The terminator is left out, so "99\r" gives "99". A row without a terminator is returned
  // whole.
  std::string text;
  for (std::uint8_t byte : tables.t[slot]) {
    if (byte == '\r' || byte == '\n' || byte == ' ' || byte == 0) break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

// Raw bytes, with terminators and whatever lies behind them, for checks that sequence would hide.
// count must not exceed ConfigTables::kRowBytes; nothing here checks it.
std::string row_bytes(const ConfigTables& tables, int slot, std::size_t count) {
  return std::string(tables.t[slot].begin(), tables.t[slot].begin() + count);
}

// men up to its NUL; nullopt when men holds no NUL at all.
std::optional<std::string> menu_text(const ConfigTables& tables) {
  std::string text;
  for (std::uint8_t byte : tables.men) {
    if (byte == 0) return text;
    text.push_back(static_cast<char>(byte));
  }
  // Differs from an empty menu, so a lost terminator fails a comparison with any text.
  return std::nullopt;
}

// Repeats a pattern of 16 characters, so a lost or shifted byte shows: symbols(37) is two full
// rounds and "01234". None of the characters ends a sequence or completes a key.
std::string symbols(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text.push_back("0123456789ABCD#*"[i % 16]);
  return text;
}

// The tables as the unchanged default file leaves them. The 24 slots, the menu and the three
// timings make up the 28 keys.
void expect_default_values(const ConfigTables& tables) {
  EXPECT_EQ(menu_text(tables), "Menu*");
  // The timings are scaled digits: 1 and 2 count in hundreds, and 3 for zp in thousands.
  EXPECT_EQ(tables.tl, 100);
  EXPECT_EQ(tables.tp, 200);
  EXPECT_EQ(tables.zp, 3000);
  for (int slot = 1; slot <= 24; ++slot) {
    EXPECT_EQ(sequence(tables, slot), ConfigFileBuilder::default_sequence(slot)) << slot;
  }
}

// GoogleTest builds a new object for each test, so clocks, screen and tables start afresh and
// exact times can be expected.
class AuslTest : public ::testing::Test {
 protected:
  AuslTest() : fs(kProgramDir) {
    // Its presence alone matters: without a program file the config beside it is not looked for.
    fs.add_file("/prog/taston", "");
    // What ausl finds on the screen: a fault clears it, success leaves it.
    rig.console.cprintf("%s", kEarlierText);
  }

  // nullopt leaves the file out, whereas "" creates an empty one; the two lead to different
  // faults. The result is 0 on success and 1 on a fault.
  std::uint8_t read(const std::optional<std::string>& file) {
    if (file) fs.add_file(kConfigPath, *file);
    return ausl(tables, rig.console, fs, env);
  }

  std::vector<std::string> screen_rows() const {
    std::vector<std::string> rows;
    for (int row = 1; row <= Screen::kRows; ++row) rows.push_back(row_text(rig.screen, row));
    return rows;
  }

  // The whole screen holds lines from first_row on and is blank elsewhere; the fault was held
  // for five seconds on the clock and the file is closed.
  void expect_fault(int first_row, const std::vector<std::string>& lines) {
    // Starts with every row blank, so remains of kEarlierText in row 1 fail the comparison.
    // first_row counts from 1: with 5, the first line goes to index 4. The lines must fit below
    // it.
    std::vector<std::string> expected(Screen::kRows);
    for (std::size_t i = 0; i < lines.size(); ++i) expected[first_row - 1 + i] = lines[i];
    EXPECT_EQ(screen_rows(), expected);
    EXPECT_EQ(rig.time.now_us(), kFaultHoldUs);
    EXPECT_EQ(rig.clock.now_us(), kFaultHoldUs);
    EXPECT_EQ(fs.open_files(), 0);
  }

  ConsoleRig rig;
  MemoryFileSystem fs;
  MapEnvironment env;
  // Starts zeroed, which the checks of unwritten rows and row ends depend on.
  ConfigTables tables;
};

// ---- Success ----------------------------------------------------------------------------

struct ReadCase {
  const char* name;
  std::string file;
  // Runs only after ausl returned 0.
  std::function<void(const ConfigTables&)> check;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// AuslTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class AuslReadsTest : public AuslTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(AuslReadsTest, FillsTablesWithoutFault) {
  // Stops here on a fault, as the tables may then be filled only in part.
  ASSERT_EQ(read(GetParam().file), 0);
  GetParam().check(tables);
  // Rows 0 and 25-39 are never written.
  for (int row = 0; row < ConfigTables::kRows; row = row == 0 ? 25 : row + 1) {
    // The loop runs from row 0 straight to 25, stepping over slots 1 to 24.
    EXPECT_EQ(tables.t[row], (std::array<std::uint8_t, ConfigTables::kRowBytes>{})) << row;
  }
  EXPECT_EQ(row_text(rig.screen, 1), kEarlierText);
  // No time has passed: the five-second hold belongs to faults.
  EXPECT_EQ(rig.time.now_us(), 0);
  EXPECT_EQ(fs.open_files(), 0);
  // The file is opened once, so one pass has to serve whatever order the keys come in.
  EXPECT_EQ(fs.open_attempts(), 1);
}

// The longest menu accepted, not counting its closing star.
const std::string kLongMenu(2100, 'm');
const std::string kForty = symbols(40);

// A key is three bytes that may stand anywhere outside a value, which is why NAME= works as ME=
// and 101= as 01=, and why comments and headings do no harm. The first occurrence counts; a later
// one is plain text, so the second TL: followed by x raises no fault. Reading ends with the last
// of the 28 values, and what follows is left alone.
const ReadCase kReadCases[] = {
    {"FileOrder", ConfigFileBuilder().build(), expect_default_values},
    {"ReversedOrderAfterComment",
     ConfigFileBuilder().reverse().prefix("; comment\r\n\r\nheading\r\n").build(),
     expect_default_values},
    {"TwoKeysOnOneLine", ConfigFileBuilder().set("01=", "123 ").set("02=", "456\r\n").build(),
     [](const ConfigTables& t) {
       // The space ends the value and is stored with it. The search for keys goes on in the same
       // line and finds 02= there.
       EXPECT_EQ(row_bytes(t, 1, 4), "123 ");
       EXPECT_EQ(sequence(t, 2), "456");
     }},
    {"EndsRightAfterSequenceCr", ConfigFileBuilder().move_to_end("24=").set("24=", "99\r").build(),
     [](const ConfigTables& t) { EXPECT_EQ(row_bytes(t, 24, 3), "99\r"); }},
    {"EndsRightAfterMenuStar", ConfigFileBuilder().move_to_end("ME=").set("ME=", "Last*").build(),
     [](const ConfigTables& t) { EXPECT_EQ(menu_text(t), "Last*"); }},
    {"EndsRightAfterTimingDigit", ConfigFileBuilder().move_to_end("ZP:").set("ZP:", "7").build(),
     [](const ConfigTables& t) { EXPECT_EQ(t.zp, 7000); }},
    {"NameTakenAsMenuKey", ConfigFileBuilder().rename("ME=", "NAME=").build(),
     expect_default_values},
    {"HundredOneTakenAsSlotOne", ConfigFileBuilder().rename("01=", "101=").build(),
     expect_default_values},
    {"SecondSlotKeyIgnored", ConfigFileBuilder().set("05=", "111\r\n; again 05=999\r\n").build(),
     [](const ConfigTables& t) { EXPECT_EQ(sequence(t, 5), "111"); }},
    {"SecondTimingKeyIsText", ConfigFileBuilder().set("TL:", "1\r\nTL:x\r\n").build(),
     expect_default_values},
    {"MenuHoldingSlotKey", ConfigFileBuilder().set("ME=", "Press 01= here*\r\n").build(),
     [](const ConfigTables& t) {
       EXPECT_EQ(menu_text(t), "Press 01= here*");
       // The menu runs to its star, so the 01= inside it is menu text. Taken as a key it would
       // have left slot 1 empty, because a space follows.
       EXPECT_EQ(sequence(t, 1), "01A");
     }},
    {"ValueBytesNeverFormKey", ConfigFileBuilder().set("05=", "06=X\r\n").build(),
     [](const ConfigTables& t) {
       EXPECT_EQ(sequence(t, 5), "06=X");
       // The 06= inside slot 5's value was not taken as a key, so slot 6 has its own line's value.
       EXPECT_EQ(sequence(t, 6), "06A");
     }},
    {"FortySymbolsKeepThirtySeven", ConfigFileBuilder().set("05=", kForty + "\r\n").build(),
     [](const ConfigTables& t) { EXPECT_EQ(row_bytes(t, 5, 38), kForty.substr(0, 37) + " "); }},
    {"RestOfLongSequenceIsScanned",
     ConfigFileBuilder().remove("06=").set("05=", symbols(37) + "X06=BC\r\n").build(),
     [](const ConfigTables& t) {
       // 37 symbols are kept and a space closes them in place of the X. The rest of the line is
       // searched again, and that is where 06= is found.
       EXPECT_EQ(row_bytes(t, 5, 38), symbols(37) + " ");
       EXPECT_EQ(sequence(t, 6), "BC");
     }},
    {"ThirtySevenSymbolsThenCr", ConfigFileBuilder().set("05=", symbols(37) + "\r\n").build(),
     [](const ConfigTables& t) { EXPECT_EQ(row_bytes(t, 5, 38), symbols(37) + "\r"); }},
    {"SlotKeyThenCrLeavesSlotEmpty", ConfigFileBuilder().set("05=", "\r\n").build(),
     [](const ConfigTables& t) { EXPECT_EQ(t.t[5][0], '\r'); }},
    {"TabDoesNotEndSequence", ConfigFileBuilder().set("01=", "12\t34\r\n").build(),
     [](const ConfigTables& t) { EXPECT_EQ(sequence(t, 1), "12\t34"); }},
    {"OnlyFirstTimingDigitCounts", ConfigFileBuilder().set("TL:", "25\r\n").build(),
     [](const ConfigTables& t) { EXPECT_EQ(t.tl, 200); }},
    {"ZeroDigits",
     ConfigFileBuilder().set("TL:", "0\r\n").set("TP:", "0\r\n").set("ZP:", "0\r\n").build(),
     [](const ConfigTables& t) {
       // The digit 0 counts as ten: 10 x 100 for the tone timings, 10 x 1000 for zp.
       EXPECT_EQ(t.tl, 1000);
       EXPECT_EQ(t.tp, 1000);
       EXPECT_EQ(t.zp, 10000);
     }},
    {"MenuOfExactly2100Bytes", ConfigFileBuilder().set("ME=", kLongMenu + "*\r\n").build(),
     [](const ConfigTables& t) { EXPECT_EQ(menu_text(t), kLongMenu + "*"); }},
    {"MenuKeepsLineEndsAnd1Ah",
     ConfigFileBuilder().set("ME=", "Line 1\r\n\tLine 2\x1A\xFF*\r\n").build(),
     [](const ConfigTables& t) { EXPECT_EQ(menu_text(t), "Line 1\r\n\tLine 2\x1A\xFF*"); }},
    {"NulInMenuEndsCopy", ConfigFileBuilder().set("ME=", std::string("ab\0cd*\r\n", 8)).build(),
     [](const ConfigTables& t) {
       EXPECT_EQ(menu_text(t), "ab");
       // No star anywhere in men shows that the bytes behind the NUL were not copied, although the
       // menu was read on to its star. The explicit length 8 in the row keeps the NUL in the
       // string.
       EXPECT_EQ(std::count(t.men.begin(), t.men.end(), '*'), 0);
     }},
    {"BytesAfterLastValueNotRead", ConfigFileBuilder().suffix("junk ZP:").build(),
     expect_default_values},
    // The value buffer is not cleared: behind a short value a row holds what longer ones left.
    {"RowKeepsEarlierValueBytes",
     ConfigFileBuilder()
         .set("ME=", "M*\r\n")
         .set("01=", "ABCDEFG\r\n")
         .set("02=", "12\r\n")
         .build(),
     [](const ConfigTables& t) {
       // Slot 1 leaves ABCDEFG and CR in the buffer. Slot 2 overwrites the first three bytes with
       // 1, 2 and CR, so DEFG and the old CR follow: 8 bytes, then zeros.
       EXPECT_EQ(row_bytes(t, 2, ConfigTables::kRowBytes),
                 std::string("12\rDEFG\r") + std::string(ConfigTables::kRowBytes - 8, '\0'));
     }},
    // 39 bytes are copied into a row; positions 39-44 stay zero.
    {"RowGetsThirtyNineBytes",
     ConfigFileBuilder().set("ME=", std::string(60, 'x') + "*\r\n").set("01=", "12\r\n").build(),
     [](const ConfigTables& t) {
       // The menu's 60 x fill the buffer first and "12\r" covers three of them. The 39 bytes
       // copied are those 3 and 36 x, and the last 6 of the row's 45 stay zero.
       EXPECT_EQ(row_bytes(t, 1, ConfigTables::kRowBytes),
                 "12\r" + std::string(36, 'x') + std::string(6, '\0'));
     }},
};

INSTANTIATE_TEST_SUITE_P(Files, AuslReadsTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The table is indexed by the digit, with 0 standing for 1000. Each digit gets fresh tables, so a
// value left from the previous round cannot pass for a new one.
TEST_F(AuslTest, EveryTimingDigitHasItsValue) {
  const std::int16_t tone_ms[] = {1000, 100, 200, 300, 400, 500, 600, 700, 800, 900};
  for (int digit = 0; digit <= 9; ++digit) {
    const std::string d(1, static_cast<char>('0' + digit));
    ConfigTables fresh;
    fs.add_file(kConfigPath, ConfigFileBuilder()
                                 .set("TL:", d + "\r\n")
                                 .set("TP:", d + "\r\n")
                                 .set("ZP:", d + "\r\n")
                                 .build());
    ASSERT_EQ(ausl(fresh, rig.console, fs, env), 0) << digit;
    EXPECT_EQ(fresh.tl, tone_ms[digit]);
    EXPECT_EQ(fresh.tp, tone_ms[digit]);
    EXPECT_EQ(fresh.zp, digit == 0 ? 10000 : digit * 1000);
  }
}

// ---- Faults -----------------------------------------------------------------------------

const std::string kHead = "       Fehler der Datei \"TASTON.cfg\" !!!";
// The expected screens. They must differ from one another, since fault_shown_by tells the faults
// apart by these lines alone.
const std::vector<std::string> kDataMissing = {kHead,
                                               "       Es sind nicht alle Daten gespeichert !"};
// The \x escapes are single bytes of the console's character set, not UTF-8. A hex escape takes in
// every hex digit that follows, so a changed text may need splitting after the escape.
const std::vector<std::string> kValueCutOff = {
    kHead, "       Fehler liegt beim Lesen der Datei !",
    "       Es wurde bis zum Schlu\xE1 gelesen und nichts gefunden !",
    "       Es fehlt eine Angabe, die ben\x94tigt wird."};
const std::vector<std::string> kTooLong = {kHead,
                                           "       Ein Text ist l\x84nger als 2100 Zeichen !",
                                           "       Vielleicht das Sternchen vergessen !"};
const std::vector<std::string> kToneLength = {
    kHead, "       Fehler liegt bei der Tonl\x84ngen-Einstell. (TL)!"};
const std::vector<std::string> kTonePause = {
    kHead, "       Fehler liegt bei der Tonpausen-Einstell. (TP)!"};
const std::vector<std::string> kPauseSymbol = {
    kHead, "       Fehler liegt bei der Zwischenpausen-Einstell. (PP)!"};
const std::vector<std::string> kNotPresent = {
    "            Datei \"TASTON.cfg\" nicht vorhanden!!!"};

struct FaultCase {
  const char* name;
  std::optional<std::string> file;  // nullopt: no configuration file
  std::vector<std::string> lines;   // from row 5, or row 6 for the missing file
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class AuslFaultTest : public AuslTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(AuslFaultTest, ShowsFaultForFiveSeconds) {
  // The return value is 1 for each kind of fault; the kinds differ in the lines shown.
  EXPECT_EQ(read(GetParam().file), 1);
  expect_fault(GetParam().file ? 5 : 6, GetParam().lines);
}

// The fault each screen stands for, as ausl reports it beside the screen.
ConfigFault fault_shown_by(const std::vector<std::string>& lines) {
  // Holds pointers to the lists to avoid copying them; the loop compares contents, not addresses.
  const std::pair<const std::vector<std::string>*, ConfigFault> kinds[] = {
      {&kNotPresent, ConfigFault::kFileMissing},  {&kDataMissing, ConfigFault::kDataMissing},
      {&kValueCutOff, ConfigFault::kValueCutOff}, {&kTooLong, ConfigFault::kTextTooLong},
      {&kToneLength, ConfigFault::kToneLength},   {&kTonePause, ConfigFault::kTonePause},
      {&kPauseSymbol, ConfigFault::kPauseSymbol}};
  for (const auto& [shown, fault] : kinds) {
    if (*shown == lines) return fault;
  }
  // A list that matches no screen ends up here, and the caller's check against kNone then fails
  // the row.
  return ConfigFault::kNone;
}

TEST_P(AuslFaultTest, ReportsTheFaultItShowed) {
  if (GetParam().file) fs.add_file(kConfigPath, *GetParam().file);
  // Preset to kNone, so a fault that is shown but not reported is caught.
  ConfigFault fault = ConfigFault::kNone;
  EXPECT_EQ(ausl(tables, rig.console, fs, locate_config(fs, env), &fault), 1);
  EXPECT_EQ(fault, fault_shown_by(GetParam().lines));
  EXPECT_NE(fault, ConfigFault::kNone);
  EXPECT_NE(fault_in_english(fault), "");
}

// Menu limits: 2100 bytes and a star are accepted, 2101 and a star are too long, while 2101 bytes
// at the end of the file count as cut off. A timing key needs a digit directly behind it, so " 1"
// and "-1" fail. Keys are matched exactly: "zp:" and "05 =" are plain text, and the file then
// lacks a key. An empty file exists and so lacks data, unlike a missing one. ZP: as the very last
// bytes also counts as missing data, but a file of just TL: is a tone length fault.
const FaultCase kFaultCases[] = {
    {"MissingFile", std::nullopt, kNotPresent},
    {"EmptyFile", "", kDataMissing},
    {"TwoBytes", "ME", kDataMissing},
    {"ExactlyToneLengthKey", "TL:", kToneLength},
    {"OnlyMenuKey", "ME=", kValueCutOff},
    {"ThreeOtherBytes", "abc", kDataMissing},
    {"ToneLengthLetter", ConfigFileBuilder().set("TL:", "x\r\n").build(), kToneLength},
    {"ToneLengthSpace", ConfigFileBuilder().set("TL:", " 1\r\n").build(), kToneLength},
    {"TonePauseLetter", ConfigFileBuilder().set("TP:", "x\r\n").build(), kTonePause},
    {"PauseSymbolLetter", ConfigFileBuilder().set("ZP:", "-1\r\n").build(), kPauseSymbol},
    {"KeyTextAtVeryEnd", ConfigFileBuilder().remove("ZP:").suffix("ZP:").build(), kDataMissing},
    {"LowerCaseKey", ConfigFileBuilder().rename("ZP:", "zp:").build(), kDataMissing},
    {"SpaceBeforeEquals", ConfigFileBuilder().rename("05=", "05 =").build(), kDataMissing},
    {"KeyMissing", ConfigFileBuilder().remove("17=").build(), kDataMissing},
    {"EndInsideSequence", ConfigFileBuilder().move_to_end("24=").set("24=", "123").build(),
     kValueCutOff},
    {"EndInside38ByteSequence",
     ConfigFileBuilder().move_to_end("24=").set("24=", symbols(38)).build(), kValueCutOff},
    {"EndInsideMenu", ConfigFileBuilder().move_to_end("ME=").set("ME=", "no star").build(),
     kValueCutOff},
    {"EndInside2101ByteMenu",
     ConfigFileBuilder().move_to_end("ME=").set("ME=", std::string(2101, 'm')).build(),
     kValueCutOff},
    {"MenuOf2101Bytes", ConfigFileBuilder().set("ME=", std::string(2101, 'm') + "*\r\n").build(),
     kTooLong},
    {"MenuWithoutStar", ConfigFileBuilder().set("ME=", std::string(3000, 'm')).build(), kTooLong},
};

INSTANTIATE_TEST_SUITE_P(Files, AuslFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(AuslTest, SuccessReportsNoFault) {
  fs.add_file(kConfigPath, ConfigFileBuilder().build());
  // Preset to a fault, so success has to write kNone and cannot merely leave the variable alone.
  ConfigFault fault = ConfigFault::kDataMissing;
  EXPECT_EQ(ausl(tables, rig.console, fs, locate_config(fs, env), &fault), 0);
  EXPECT_EQ(fault, ConfigFault::kNone);
}

TEST_F(AuslTest, NamedFileIsReadWhereverTheProgramIs) {
  // Holds no program file, so a search would find nothing; the named path goes to the reader
  // without one.
  MemoryFileSystem bare("/home/op");
  bare.add_file("/data/mine.cfg", ConfigFileBuilder().build());
  EXPECT_EQ(ausl(tables, rig.console, bare, named_config("/data/mine.cfg")), 0);
  expect_default_values(tables);
  ConfigFault fault = ConfigFault::kNone;
  EXPECT_EQ(ausl(tables, rig.console, bare, named_config("/data/other.cfg"), &fault), 1);
  EXPECT_EQ(fault, ConfigFault::kFileMissing);
  // The successful reading before took no time, so the clocks stand at exactly one hold.
  expect_fault(6, kNotPresent);
}

// A config lies in the current folder and in one on PATH, but neither folder has the program file.
TEST_F(AuslTest, NoProgramFileOnSearchPathIsMissingFile) {
  MemoryFileSystem bare(kProgramDir);
  bare.add_file(kConfigPath, ConfigFileBuilder().build());
  bare.add_file("/usr/bin/TASTON.cfg", ConfigFileBuilder().build());
  env.set("PATH", "/usr/bin:/bin");
  EXPECT_EQ(ausl(tables, rig.console, bare, env), 1);
  expect_fault(6, kNotPresent);
  // Neither config was even tried: without a program file there is no path to open.
  EXPECT_EQ(bare.open_attempts(), 0);
}

TEST_F(AuslTest, DirectoryNamedLikeFileIsMissingFile) {
  // The program file is present here, so the directory in the config's place is what makes the
  // search fail.
  fs.add_directory(kConfigPath);
  EXPECT_EQ(ausl(tables, rig.console, fs, env), 1);
  expect_fault(6, kNotPresent);
}

// printf output goes to standard output and misses the screen when it is redirected; only the
// timing faults are written into the console window.
TEST_F(AuslTest, OnlyTimingFaultsReachScreenWhenOutputIsRedirected) {
  // One fault of each output route: on_screen tells whether the heading reaches row 5 of the
  // window, redirected is the exact text expected in the output file.
  struct Case {
    std::string file;
    bool on_screen;
    std::string redirected;
  };
  // Four line ends precede the heading in the redirected text, which puts it in row 5 when the
  // same output goes to the screen.
  const Case cases[] = {
      {ConfigFileBuilder().remove("17=").build(), false,
       "\r\n\r\n\r\n\r\n" + kHead + "\r\n" + kDataMissing[1]},
      {ConfigFileBuilder().set("TL:", "x").build(), true, ""},
  };
  for (const Case& c : cases) {
    // tmpfile opens in binary mode, so CR and LF arrive unchanged, and the file is deleted when
    // closed.
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // A new screen for each round, because the fixture's holds kEarlierText and would keep the
    // previous round's lines.
    Screen screen;
    TimeLine time(rig.clock, true);
    Console con(screen, rig.keys, time, nullptr, out);
    fs.add_file(kConfigPath, c.file);
    EXPECT_EQ(ausl(tables, con, fs, env), 1);
    EXPECT_EQ(row_text(screen, 5), c.on_screen ? kHead : "");
    // Room for the longest expected text; the string is then cut to the bytes actually read. The
    // rewind is needed between writing to a stream and reading from it.
    std::string written(256, '\0');
    std::rewind(out);
    written.resize(std::fread(written.data(), 1, written.size(), out));
    std::fclose(out);
    EXPECT_EQ(written, c.redirected);
  }
}

}  // namespace
}  // namespace taston
