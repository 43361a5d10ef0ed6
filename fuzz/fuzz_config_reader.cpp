// The whole configuration file as the input: read by ausl from memory.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "config/config_file_reader.h"
#include "config/environment.h"
#include "config/tables.h"
#include "fuzz/fuzz_check.h"
#include "testing/map_environment.h"
#include "testing/memory_file_system.h"

namespace taston {
namespace {
using namespace taston::test;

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

// A file that is there and opened has a fault inside it, with its screen and its English line.
void check_fault(ConfigFault fault) {
  require(fault != ConfigFault::kFileMissing, "a file that opened is not missing");
  const ConfigFaultText& text = config_fault_text(fault);
  require(text.fault == fault, "the fault has its own row");
  require(text.lines[0] != nullptr && text.lines[1] != nullptr,
          "a fault names the file and says what is wrong");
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
  ConfigTables tables;
  mark_untouched(tables);

  const ConfigFault fault = ausl(tables, fs, env);

  require(fs.open_files() == 0, "the file is closed");
  require(fs.open_attempts() == 1, "the file is opened once");
  require(still_untouched(tables), "rows 0 and 25-39 and positions 39-44 are not written");
  if (fault == ConfigFault::kNone) {
    check_menu(tables, file);
    check_slots(tables, file);
    check_timings(tables);
  } else {
    check_fault(fault);
  }
  return 0;
}
