// Hostile input through the whole program: configuration files that are empty, binary, not files
// at all or full of terminal commands, and BLASTER values with any bytes. Each gets its clear
// screen; nothing hangs, crashes or reads what it should not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/file_system.h"
#include "fm/blaster.h"
#include "main/program.h"
#include "testing/config_file_builder.h"
#include "testing/console_rig.h"
#include "testing/map_environment.h"
#include "testing/screen_texts.h"
#include "testing/snapshot_keys.h"

namespace taston {
namespace {
using namespace taston::test;

namespace fs = std::filesystem;

// Compared with screen row 6 by equality, so the leading spaces are part of what is checked.
const std::string kNotPresent = "            Datei \"TASTON.cfg\" nicht vorhanden!!!";
const std::string kDataMissing = "       Es sind nicht alle Daten gespeichert !";

// The program in a directory of its own on the real file system, found through PATH.
class HostileInput : public ::testing::Test {
 protected:
  // The dummy file "taston" is what lets a search through PATH settle on this directory. The test
  // is skipped if the working directory holds a regular file of that name, because the case relies
  // on `dir_` being the place that is used.
  void SetUp() override {
    // A writable array, since mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/taston-hostile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ + "/taston") << "program";
    env_.set("PATH", dir_);
    if (files_.is_regular_file(files_.current_directory() + "/taston")) GTEST_SKIP();
  }
  // Also runs after a skip. remove_all deletes a symbolic link itself and does not follow it, so
  // the link to /dev/zero goes and the device stays.
  void TearDown() override { fs::remove_all(dir_); }

  std::string config_path() const { return dir_ + "/TASTON.cfg"; }
  void write_config(const std::string& bytes) {
    // Opening truncates, so each case replaces the bytes of the one before. The temporary stream
    // closes at the end of the statement, which puts the data in the file before the program reads
    // it.
    std::ofstream(config_path(), std::ios::binary) << bytes;
  }

  // The fault screen as it was shown, before the exit screen replaced it.
  std::string shown_row(int row) const { return shown_[row - 1]; }

  ConsoleRig rig_;
  EmptyBus bus_;
  RealFileSystem files_;
  MapEnvironment env_;
  std::string dir_;
  std::string shown_[25];
};

// Keeps the screen as it was when the program started its five-second wait for a fault.
class FaultScreen final : public Display {
 public:
  // `rows` must point to at least 25 strings that outlive this object; row n is stored at index n
  // - 1.
  explicit FaultScreen(std::string* rows) : rows_(rows) {}
  void present(Screen& screen) override {
    if (captured_) return;
    for (int row = 1; row <= 25; ++row) rows_[row - 1] = row_text(screen, row);
    // Row 1 empty and row 6 filled marks the fault screen. Until that is seen, each call
    // overwrites the rows; afterwards they are frozen, so the exit screen cannot replace them.
    captured_ = rows_[0].empty() && !rows_[5].empty();
  }

 private:
  std::string* rows_;
  bool captured_ = false;
};

TEST_F(HostileInput, FilesThatAreNotConfigurationsEndWithTheirFault) {
  std::string binary;
  // The multiplier is odd, so each run of 256 steps gives every byte value once: 13, then 252, and
  // so on.
  for (int i = 0; i < 65536; ++i) {
    char byte = static_cast<char>((i * 7919 + 13) & 0xFF);
    // Without '=' and ':' no key such as "ME=" or "TL:" can turn up in the noise by chance.
    binary += (byte == '=' || byte == ':') ? '\0' : byte;
  }
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"empty", ""}, {"two bytes", "ME"}, {"binary", binary}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_config(c.bytes);
    FaultScreen shown(shown_);
    Console con(rig_.screen, rig_.keys, rig_.time, &shown);
    Platform platform{con, bus_, files_, env_};
    // The clock is shared by all cases and runs on, so the wait is measured from here and not from
    // zero.
    const std::int64_t start = rig_.time.now_us();
    EXPECT_EQ(run_program(platform), 1);
    EXPECT_EQ(shown_row(6), kDataMissing);
    EXPECT_EQ(rig_.time.now_us() - start, 5000 * 1000);
  }
}

TEST_F(HostileInput, ThingsThatAreNotFilesCountAsNotPresent) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
  } cases[] = {
      {"directory", [](const std::string& path) { fs::create_directory(path); }},
      {"pipe without a writer", [](const std::string& path) { mkfifo(path.c_str(), 0600); }},
      {"endless device", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
      {"link to nothing", [](const std::string& path) { fs::create_symlink("/nowhere", path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the entry left by the previous case, so that the next one can be created under the
    // same path.
    fs::remove_all(config_path());
    c.make(config_path());
    FaultScreen shown(shown_);
    Console con(rig_.screen, rig_.keys, rig_.time, &shown);
    Platform platform{con, bus_, files_, env_};
    EXPECT_EQ(run_program(platform), 1);
    EXPECT_EQ(shown_row(6), kNotPresent);
  }
}

TEST_F(HostileInput, TerminalCommandsInTheMenuStayGlyphs) {
  const std::string menu =
      "\x1b[2J\x1b]0;title\x07\x9b"
      "31m";
  ConfigFileBuilder config;
  config.set("ME=", menu + "*\r\n");
  write_config(config.build());
  const auto before = fs::last_write_time(config_path());
  test::SnapshotKeys keys(rig_.keys, rig_.screen);
  Console con(rig_.screen, keys, rig_.time);
  rig_.keys.push(' ');
  Platform platform{con, bus_, files_, env_};
  ASSERT_EQ(run_program(platform), 0);
  // Every byte is a cell of its own (BEL rings and takes none); none of them acts.
  const Screen& shown = keys.shots.at(1);
  std::string cells;
  // Row 4 is the first menu row. The 17 cells are 4 for the clear command, 4 + 5 for the title
  // command, 1 for 9B and 3 for "31m".
  for (int col = 1; col <= 17; ++col) cells += static_cast<char>(shown.cell(col, 4).ch);
  EXPECT_EQ(cells,
            "\x1b[2J\x1b]0;title\x9b"
            "31m");
  EXPECT_EQ(fs::last_write_time(config_path()), before);  // read, never written
}

TEST_F(HostileInput, BlasterWithAnyBytesNamesAPortOrNone) {
  write_config(ConfigFileBuilder().build());
  std::string many_fields;
  for (int i = 0; i < 100; ++i) many_fields += "AFFF ";
  const std::string values[] = {"A",
                                "a",
                                "A\xff\xfe\xfd",
                                "\x1b[2JA220",
                                std::string(1000, 'A'),
                                many_fields,
                                "A220" + std::string(10000, 'x'),
                                std::string("A2\0"
                                            "20",
                                            5)};
  // A fresh rig for each value keeps the snapshots apart, so shot 0 is this value's card screen.
  for (const std::string& value : values) {
    SCOPED_TRACE(value.substr(0, 20));
    ConsoleRig rig;
    test::SnapshotKeys keys(rig.keys, rig.screen);
    Console con(rig.screen, keys, rig.time);
    env_.set("BLASTER", value);
    rig.keys.push(' ');
    Platform platform{con, bus_, files_, env_};
    EXPECT_EQ(run_program(platform), 0);
    // The parser itself supplies the expected port, so the loop checks that screen and parser
    // agree. c_str() ends at the first NUL, which leaves "A2" of the last value.
    const std::uint16_t port = blaster_address(value.c_str());
    const Screen& card_screen = keys.shots.at(0);
    if (port != 0) {
      EXPECT_EQ(row_text(card_screen, 9), address_row(port));
    } else {
      EXPECT_EQ(row_text(card_screen, 8), kNoCardRow);
    }
  }
  // The fields add up and wrap at 16 bits: 100 * 4095 = 409500, which leaves 16284 (3F9Ch).
  EXPECT_EQ(blaster_address(many_fields.c_str()), (100 * 0xFFF) & 0xFFFF);
}

}  // namespace
}  // namespace taston
