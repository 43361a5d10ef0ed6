/*
 * Runs ausl on configuration files held in memory and checks the returned fault, the tables it
 * fills and that the file is closed again. Two tables of cases, one for successful readings and
 * one for faults, each feed a parameterised test. A case built with ConfigFileBuilder states only
 * what differs from the builder's default file. Separate tests cover the timing digits and the
 * ways a file is located, and the last one checks the fault texts without reading a file.
 */
#include "config/config_file_reader.h"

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
#include "testing/map_environment.h"
#include "testing/memory_file_system.h"

namespace taston {
namespace {
using namespace taston::test;

const char* const kProgramDir = "/prog";
const char* const kConfigPath = "/prog/TASTON.cfg";

// The played part of a row: the bytes before the first CR, LF, space or NUL.
std::string sequence(const ConfigTables& tables, int slot) {
  std::string text;
  for (std::uint8_t byte : tables.t[slot]) {
    if (byte == '\r' || byte == '\n' || byte == ' ' || byte == 0) break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

// Raw bytes from the start of a row, with the ending byte and the leftovers behind it that
// sequence() hides. count must not exceed kRowBytes, or the end iterator passes the row's end.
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
  return std::nullopt;
}

// Cycles through 16 symbols, so symbols(37) is two full rounds and then 01234. The '*' at position
// 15 is an ordinary byte in a sequence; it ends only a menu text.
std::string symbols(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text.push_back("0123456789ABCD#*"[i % 16]);
  return text;
}

void expect_default_values(const ConfigTables& tables) {
  EXPECT_EQ(menu_text(tables), "Menu*");
  EXPECT_EQ(tables.tl, 100);
  EXPECT_EQ(tables.tp, 200);
  EXPECT_EQ(tables.zp, 3000);
  for (int slot = 1; slot <= 24; ++slot) {
    EXPECT_EQ(sequence(tables, slot), ConfigFileBuilder::default_sequence(slot)) << slot;
  }
}

// ausl looks for the configuration beside a file named taston, so an empty one in the program
// directory is enough to lead it there. Google Test builds a new fixture for each test, so no test
// sees the files or tables of another.
class AuslTest : public ::testing::Test {
 protected:
  AuslTest() : fs(kProgramDir) { fs.add_file("/prog/taston", ""); }

  ConfigFault read(const std::optional<std::string>& file) {
    if (file) fs.add_file(kConfigPath, *file);
    return ausl(tables, fs, env);
  }

  MemoryFileSystem fs;
  MapEnvironment env;
  ConfigTables tables;
};

// ---- Success ----------------------------------------------------------------------------

struct ReadCase {
  const char* name;
  std::string file;
  std::function<void(const ConfigTables&)> check;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class AuslReadsTest : public AuslTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(AuslReadsTest, FillsTablesWithoutFault) {
  ASSERT_EQ(read(GetParam().file), ConfigFault::kNone);
  GetParam().check(tables);
  // Rows 0 and 25-39 are never written.
  for (int row = 0; row < ConfigTables::kRows; row = row == 0 ? 25 : row + 1) {
    // The step goes from row 0 straight to 25, past the 24 rows that have keys. The whole row is
    // compared with zeros, so a stray byte at any position shows.
    EXPECT_EQ(tables.t[row], (std::array<std::uint8_t, ConfigTables::kRowBytes>{})) << row;
  }
  EXPECT_EQ(fs.open_files(), 0);
  EXPECT_EQ(fs.open_files(), 0);
  EXPECT_EQ(fs.open_attempts(), 1);
}

// The m's fill positions 0-2099, so a '*' after them falls on 2100, the last position where sausl
// accepts it. This string and the next must stand above kReadCases, whose initialisers use them:
// these objects are initialised in the order of their definitions.
const std::string kLongMenu(2100, 'm');
const std::string kForty = symbols(40);

// A key matches whatever stands before it: sliding over NAME= brings up ME=, and 101= brings up
// 01=. A key seen again is plain text, so TL:x after a good TL: is no fault. A value may end with
// the file's last byte, because sausl tests for the ending byte before it tests for the end of the
// file. After the 28th key the reading stops, so the ZP: without a digit in the junk goes unseen.
const ReadCase kReadCases[] = {
    {"FileOrder", ConfigFileBuilder().build(), expect_default_values},
    {"ReversedOrderAfterComment",
     ConfigFileBuilder().reverse().prefix("; comment\r\n\r\nheading\r\n").build(),
     expect_default_values},
    {"TwoKeysOnOneLine", ConfigFileBuilder().set("01=", "123 ").set("02=", "456\r\n").build(),
     [](const ConfigTables& t) {
       // The space ends slot 1's value and is kept at position 3. The window still holds 01= and
       // becomes 1=0, =02 and then 02=, so keys need no line break between them.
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
       EXPECT_EQ(sequence(t, 1), "01A");
     }},
    {"ValueBytesNeverFormKey", ConfigFileBuilder().set("05=", "06=X\r\n").build(),
     [](const ConfigTables& t) {
       EXPECT_EQ(sequence(t, 5), "06=X");
       EXPECT_EQ(sequence(t, 6), "06A");
     }},
    {"FortySymbolsKeepThirtySeven", ConfigFileBuilder().set("05=", kForty + "\r\n").build(),
     [](const ConfigTables& t) { EXPECT_EQ(row_bytes(t, 5, 38), kForty.substr(0, 37) + " "); }},
    {"RestOfLongSequenceIsScanned",
     ConfigFileBuilder().remove("06=").set("05=", symbols(37) + "X06=BC\r\n").build(),
     [](const ConfigTables& t) {
       // The X lands on position 37 and is replaced by a space. The scan then takes over, and the
       // next three bytes form 06=, so the tail of an overlong value can supply a key. The
       // builder's own 06= is removed so that BC can come only from there.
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
       // The length 8 is passed because a plain literal would end at the NUL. sausl reads on to
       // the '*', so the keys behind the menu are still found, but the copy into men stops at the
       // NUL.
       EXPECT_EQ(menu_text(t), "ab");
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
       // ABCDEFG and its CR fill positions 0-7 of the buffer; 12 and its CR then replace 0-2,
       // which leaves DEFG and the old CR at 3-7.
       EXPECT_EQ(row_bytes(t, 2, ConfigTables::kRowBytes),
                 std::string("12\rDEFG\r") + std::string(ConfigTables::kRowBytes - 8, '\0'));
     }},
    // 39 bytes are copied into a row; positions 39-44 stay zero.
    {"RowGetsThirtyNineBytes",
     ConfigFileBuilder().set("ME=", std::string(60, 'x') + "*\r\n").set("01=", "12\r\n").build(),
     [](const ConfigTables& t) {
       EXPECT_EQ(row_bytes(t, 1, ConfigTables::kRowBytes),
                 "12\r" + std::string(36, 'x') + std::string(6, '\0'));
     }},
};

// The case name becomes part of the test's name, so it must be unique in its table and consist of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Files, AuslReadsTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(AuslTest, EveryTimingDigitHasItsValue) {
  const std::int16_t tone_ms[] = {1000, 100, 200, 300, 400, 500, 600, 700, 800, 900};
  for (int digit = 0; digit <= 9; ++digit) {
    const std::string d(1, static_cast<char>('0' + digit));
    // New tables for each digit, so a timing left by the digit before cannot pass for one just
    // read.
    ConfigTables fresh;
    fs.add_file(kConfigPath, ConfigFileBuilder()
                                 .set("TL:", d + "\r\n")
                                 .set("TP:", d + "\r\n")
                                 .set("ZP:", d + "\r\n")
                                 .build());
    ASSERT_EQ(ausl(fresh, fs, env), ConfigFault::kNone) << digit;
    EXPECT_EQ(fresh.tl, tone_ms[digit]);
    EXPECT_EQ(fresh.tp, tone_ms[digit]);
    EXPECT_EQ(fresh.zp, digit == 0 ? 10000 : digit * 1000);
  }
}

// ---- Faults -----------------------------------------------------------------------------

struct FaultCase {
  const char* name;
  std::optional<std::string> file;  // nullopt: no configuration file
  ConfigFault fault;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class AuslFaultTest : public AuslTest, public ::testing::WithParamInterface<FaultCase> {};

// The fault is returned for the caller to show; the file is closed by then.
TEST_P(AuslFaultTest, ReturnsTheFault) {
  EXPECT_EQ(read(GetParam().file), GetParam().fault);
  EXPECT_EQ(fs.open_files(), 0);
}

// The order of the reader's checks decides several cases. The first three bytes fill the window
// without an end test, so a file of just TL: matches and fails on its digit, while ZP: at the end
// of a longer file is missing data to shift_window. In sausl the end test comes before both length
// limits: 38 symbols or 2101 m's at the file's end are a cut-off value, but 2101 m's with more
// bytes behind them are a text too long.
const FaultCase kFaultCases[] = {
    {"MissingFile", std::nullopt, ConfigFault::kFileMissing},
    {"EmptyFile", "", ConfigFault::kDataMissing},
    {"TwoBytes", "ME", ConfigFault::kDataMissing},
    {"ExactlyToneLengthKey", "TL:", ConfigFault::kToneLength},
    {"OnlyMenuKey", "ME=", ConfigFault::kValueCutOff},
    {"ThreeOtherBytes", "abc", ConfigFault::kDataMissing},
    {"ToneLengthLetter", ConfigFileBuilder().set("TL:", "x\r\n").build(), ConfigFault::kToneLength},
    {"ToneLengthSpace", ConfigFileBuilder().set("TL:", " 1\r\n").build(), ConfigFault::kToneLength},
    {"TonePauseLetter", ConfigFileBuilder().set("TP:", "x\r\n").build(), ConfigFault::kTonePause},
    {"PauseSymbolLetter", ConfigFileBuilder().set("ZP:", "-1\r\n").build(),
     ConfigFault::kPauseSymbol},
    {"KeyTextAtVeryEnd", ConfigFileBuilder().remove("ZP:").suffix("ZP:").build(),
     ConfigFault::kDataMissing},
    {"LowerCaseKey", ConfigFileBuilder().rename("ZP:", "zp:").build(), ConfigFault::kDataMissing},
    {"SpaceBeforeEquals", ConfigFileBuilder().rename("05=", "05 =").build(),
     ConfigFault::kDataMissing},
    {"KeyMissing", ConfigFileBuilder().remove("17=").build(), ConfigFault::kDataMissing},
    {"EndInsideSequence", ConfigFileBuilder().move_to_end("24=").set("24=", "123").build(),
     ConfigFault::kValueCutOff},
    {"EndInside38ByteSequence",
     ConfigFileBuilder().move_to_end("24=").set("24=", symbols(38)).build(),
     ConfigFault::kValueCutOff},
    {"EndInsideMenu", ConfigFileBuilder().move_to_end("ME=").set("ME=", "no star").build(),
     ConfigFault::kValueCutOff},
    {"EndInside2101ByteMenu",
     ConfigFileBuilder().move_to_end("ME=").set("ME=", std::string(2101, 'm')).build(),
     ConfigFault::kValueCutOff},
    {"MenuOf2101Bytes", ConfigFileBuilder().set("ME=", std::string(2101, 'm') + "*\r\n").build(),
     ConfigFault::kTextTooLong},
    {"MenuWithoutStar", ConfigFileBuilder().set("ME=", std::string(3000, 'm')).build(),
     ConfigFault::kTextTooLong},
};

INSTANTIATE_TEST_SUITE_P(Files, AuslFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(AuslTest, NamedFileIsReadWhereverTheProgramIs) {
  MemoryFileSystem bare("/home/op");
  bare.add_file("/data/mine.cfg", ConfigFileBuilder().build());
  // A named path skips the search, so it does not matter that this file system has no program
  // file. For the second path it is the open that fails, with the same fault as a search that
  // finds nothing.
  EXPECT_EQ(ausl(tables, bare, named_config("/data/mine.cfg")), ConfigFault::kNone);
  expect_default_values(tables);
  EXPECT_EQ(ausl(tables, bare, named_config("/data/other.cfg")), ConfigFault::kFileMissing);
}

// Configuration files lie in the current directory and in a PATH folder, but no program file does,
// so the search yields no path and nothing is opened. This ausl does not go on to the further
// places of locate_config.
TEST_F(AuslTest, NoProgramFileOnSearchPathIsMissingFile) {
  MemoryFileSystem bare(kProgramDir);
  bare.add_file(kConfigPath, ConfigFileBuilder().build());
  bare.add_file("/usr/bin/TASTON.cfg", ConfigFileBuilder().build());
  env.set("PATH", "/usr/bin:/bin");
  EXPECT_EQ(ausl(tables, bare, env), ConfigFault::kFileMissing);
  EXPECT_EQ(bare.open_attempts(), 0);
}

TEST_F(AuslTest, DirectoryNamedLikeFileIsMissingFile) {
  // A directory fails is_regular_file under the exact name and again in the search that ignores
  // letter case.
  fs.add_directory(kConfigPath);
  EXPECT_EQ(ausl(tables, fs, env), ConfigFault::kFileMissing);
}

// Every fault has its screen and its own English line; no fault has none.
TEST(ConfigFaultText, EveryFaultHasItsLinesAndItsOwnEnglishLine) {
  // Kept by hand: a new ConfigFault is tested only once it is added here.
  const ConfigFault faults[] = {ConfigFault::kFileMissing, ConfigFault::kDataMissing,
                                ConfigFault::kValueCutOff, ConfigFault::kTextTooLong,
                                ConfigFault::kToneLength,  ConfigFault::kTonePause,
                                ConfigFault::kPauseSymbol};
  std::vector<std::string> english;
  for (const ConfigFault fault : faults) {
    const ConfigFaultText& text = config_fault_text(fault);
    EXPECT_EQ(text.fault, fault);
    EXPECT_NE(text.lines[0], nullptr);
    const std::string line = text.english;
    EXPECT_FALSE(line.empty());
    // Counts the line among those already seen before adding it, so the second of two equal lines
    // fails.
    EXPECT_EQ(std::count(english.begin(), english.end(), line), 0) << line;
    english.push_back(line);
  }
  EXPECT_EQ(config_fault_text(ConfigFault::kNone).lines[0], nullptr);
  EXPECT_EQ(std::string(config_fault_text(ConfigFault::kNone).english), "");
}

}  // namespace
}  // namespace taston
