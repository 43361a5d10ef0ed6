#pragma once

#include <array>
#include <cstdint>

#include "config/config_faults.h"
#include "config/config_locator.h"
#include "config/environment.h"
#include "config/file_system.h"
#include "config/tables.h"

namespace taston {

// Reads an opened configuration file into the tables: a three-byte window slides over the file
// and each of the 28 keys, the first time it appears there, has its value read.
class ConfigFileReader {
 public:
  static constexpr int kKeyCount = 28;
  static constexpr int kValueBytes = 2200;
  // Positions 0-38 of a value are copied into a row of t.
  static constexpr int kCopiedBytes = 39;

  // What sausl reads: a menu text ended by '*', or a sequence ended by CR, LF or space.
  static constexpr std::uint8_t kMenuText = 0;
  static constexpr std::uint8_t kSequence = 1;

  ConfigFileReader(ConfigTables& tables, ByteReader& file);

  // Reads keys until all 28 have their values. 0 on success, 1 after a fault (fault() says which).
  std::uint8_t read_keys();

  // Reads one value into co1 from position 0; s is kMenuText or kSequence. 0 on success,
  // 1 after a fault (fault() says which).
  std::uint8_t sausl(std::uint8_t s);
  // Copies positions 0-38 of co1 into row cf (1-24) of t, whatever they hold.
  void cpy(std::uint8_t cf);

  const std::array<std::uint8_t, kValueBytes>& co1() const { return co1_; }
  int keys_found() const { return found_count_; }
  // The fault that ended the reading; kNone after a success.
  ConfigFault fault() const { return fault_; }

 private:
  enum class KeyKind { kMenu, kSequence, kTiming };
  struct Key {
    std::array<std::uint8_t, 3> text{};
    KeyKind kind = KeyKind::kSequence;
    std::uint8_t slot = 0;                      // sequence keys: the row of t
    TimingKey timing = TimingKey::kToneLength;  // timing keys: which one
    bool found = false;
  };

  // The first key not yet found that equals the window, or nullptr.
  Key* match_window();
  // Reads the value of a key just found. False after a fault.
  bool read_value(const Key& key);
  bool read_timing(TimingKey timing);
  // Reads the next byte into the window's last place. False after the end-of-data fault.
  bool shift_window();

  ConfigTables& tables_;
  ByteReader& file_;
  std::array<Key, kKeyCount> keys_{};
  std::array<std::uint8_t, 3> window_{};
  // Not cleared between values: behind a value's end it keeps what earlier values left.
  std::array<std::uint8_t, kValueBytes> co1_{};
  std::uint8_t found_count_ = 0;
  ConfigFault fault_ = ConfigFault::kNone;
};

// Finds TASTON.cfg beside the program file and reads it into tables. Returns kNone when all 28
// keys were read, else the fault that ended the reading, for the caller to show (its screen and
// its English line: config_fault_text). The file is closed by then, on every path.
ConfigFault ausl(ConfigTables& tables, FileSystem& fs, const Environment& env);

// The same for a file already located: the fault "not present" when it has no path or cannot be
// opened.
ConfigFault ausl(ConfigTables& tables, FileSystem& fs, const ConfigLocation& location);

}  // namespace taston
