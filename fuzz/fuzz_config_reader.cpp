// The whole configuration file as the input: read by ausl from memory, on a virtual clock.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "config/config_reader.h"
#include "config/environment.h"
#include "config/tables.h"
#include "fuzz/fuzz_check.h"
#include "testing/console_rig.h"
#include "testing/map_environment.h"
#include "testing/memory_file_system.h"

namespace taston {
namespace {
using namespace taston::test;

constexpr std::int64_t kFaultHoldUs = 5'000'000;
constexpr int kSlots = 24;
constexpr int kCopiedRowBytes = 39;  // positions 0-38 of a row come from the value buffer
constexpr int kLongestSequence = 37;
constexpr std::size_t kLongestMenuText = 2100;  // bytes before the '*'
constexpr std::uint8_t kUntouched = 0xA5;       // never written by the reader

// Every cell of t the reader must leave alone: rows 0 and 25-39, and positions 39-44 of each row.
bool never_written(int row, int pos) { return row == 0 || row > kSlots || pos >= kCopiedRowBytes; }

void mark_untouched(ConfigTables& tables) {
  for (int row = 0; row < ConfigTables::kRows; ++row) {
    for (int pos = 0; pos < ConfigTables::kRowBytes; ++pos) {
      if (never_written(row, pos)) tables.t[row][pos] = kUntouched;
    }
  }
}

bool still_untouched(const ConfigTables& tables) {
  for (int row = 0; row < ConfigTables::kRows; ++row) {
    for (int pos = 0; pos < ConfigTables::kRowBytes; ++pos) {
      if (never_written(row, pos) && tables.t[row][pos] != kUntouched) return false;
    }
  }
  return true;
}

bool ends_sequence(std::uint8_t byte) { return byte == '\r' || byte == '\n' || byte == ' '; }

std::string slot_key(int slot) {
  char key[4];
  std::snprintf(key, sizeof key, "%02d=", slot);
  return key;
}

void check_menu(const ConfigTables& tables, std::string_view file) {
  std::size_t nul = 0;
  while (nul < tables.men.size() && tables.men[nul] != 0) ++nul;
  require(nul < tables.men.size(), "men holds a NUL");
  require(nul <= kLongestMenuText + 1, "at most 2100 bytes precede the menu's '*'");
  // Either the text ends with its '*' right before the NUL, or a NUL in the file cut it short:
  // a '*' anywhere else would have ended the text earlier.
  const std::string_view text(reinterpret_cast<const char*>(tables.men.data()), nul);
  const std::size_t star = text.find('*');
  require(star == std::string_view::npos || star + 1 == nul, "a '*' only as the menu's last byte");
  require(file.find("ME=" + std::string(text)) != std::string_view::npos,
          "the menu text stands in the file after ME=");
}

void check_slots(const ConfigTables& tables, std::string_view file) {
  for (int slot = 1; slot <= kSlots; ++slot) {
    const auto& row = tables.t[slot];
    int end = 0;
    while (end <= kLongestSequence && !ends_sequence(row[end])) ++end;
    require(end <= kLongestSequence, "a sequence ends by position 37 of its row");
    const std::string sequence(row.begin(), row.begin() + end);
    require(file.find(slot_key(slot) + sequence) != std::string_view::npos,
            "a slot's sequence stands in the file after its key");
  }
}

void check_timings(const ConfigTables& tables) {
  require(tables.tl >= 100 && tables.tl <= 1000 && tables.tl % 100 == 0, "tl is 100-1000 ms");
  require(tables.tp >= 100 && tables.tp <= 1000 && tables.tp % 100 == 0, "tp is 100-1000 ms");
  require(tables.zp >= 1000 && tables.zp <= 10000 && tables.zp % 1000 == 0, "zp is 1-10 s");
}

void check_fault_shown(const Screen& screen) {
  require(row_text(screen, 5) == "       Fehler der Datei \"TASTON.cfg\" !!!",
          "a fault names the file on row 5");
  require(row_text(screen, 6).size() > 7, "a fault says what is wrong on row 6");
}

}  // namespace
}  // namespace taston

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace taston;
  const std::string file(reinterpret_cast<const char*>(data), size);

  MemoryFileSystem fs("/prog");
  fs.add_file("/prog/taston", "");
  fs.add_file("/prog/TASTON.cfg", file);
  MapEnvironment env;
  ConsoleRig rig;
  ConfigTables tables;
  mark_untouched(tables);

  const std::int64_t start_us = rig.time.now_us();
  const std::uint8_t result = ausl(tables, rig.console, fs, env);
  const std::int64_t waited_us = rig.time.now_us() - start_us;

  require(result == 0 || result == 1, "ausl returns 0 or 1");
  require(fs.open_files() == 0, "the file is closed");
  require(fs.open_attempts() == 1, "the file is opened once");
  require(still_untouched(tables), "rows 0 and 25-39 and positions 39-44 are not written");
  if (result == 0) {
    require(waited_us == 0, "a successful read does not wait");
    check_menu(tables, file);
    check_slots(tables, file);
    check_timings(tables);
  } else {
    require(waited_us == kFaultHoldUs, "a fault is shown for exactly 5000 ms");
    check_fault_shown(rig.screen);
  }
  return 0;
}
