#include "config/config_file_reader.h"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace taston {

namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kMenuEnd = '*';
// A sequence keeps positions 0-36; a byte at position 37 is swallowed.
constexpr int kSwallowedPosition = 37;
// A '*' at this position still ends the menu text; any other byte there is one too many.
constexpr int kMaxTextBytes = 2100;

// The digit after TL: or TP:, in ms.
constexpr std::array<std::int16_t, 10> kToneMs = {1000, 100, 200, 300, 400,
                                                  500,  600, 700, 800, 900};
// The digit after ZP:, in ms.
constexpr std::array<std::int16_t, 10> kPauseSymbolMs = {10000, 1000, 2000, 3000, 4000,
                                                         5000,  6000, 7000, 8000, 9000};

bool ends_sequence(std::uint8_t byte) { return byte == kCr || byte == kLf || byte == ' '; }

}  // namespace

ConfigFileReader::ConfigFileReader(ConfigTables& tables, ByteReader& file)
    : tables_(tables), file_(file) {
  // Compared in this order: the menu, the slots 01-24, then the timings.
  std::size_t k = 0;
  keys_[k++] = Key{{'M', 'E', '='}, KeyKind::kMenu};
  for (std::uint8_t slot = 1; slot <= 24; ++slot) {
    const auto tens = static_cast<std::uint8_t>('0' + slot / 10);
    const auto ones = static_cast<std::uint8_t>('0' + slot % 10);
    keys_[k++] = Key{{tens, ones, '='}, KeyKind::kSequence, slot};
  }
  keys_[k++] = Key{{'T', 'L', ':'}, KeyKind::kTiming, 0, TimingKey::kToneLength};
  keys_[k++] = Key{{'T', 'P', ':'}, KeyKind::kTiming, 0, TimingKey::kTonePause};
  keys_[k++] = Key{{'Z', 'P', ':'}, KeyKind::kTiming, 0, TimingKey::kPauseSymbol};
}

std::uint8_t ConfigFileReader::read_keys() {
  for (std::uint8_t& byte : window_) {
    if (!file_.read(byte)) {
      fault_ = ConfigFault::kDataMissing;
      return 1;
    }
  }
  for (;;) {
    if (Key* key = match_window(); key != nullptr) {
      key->found = true;
      ++found_count_;
      if (!read_value(*key)) return 1;
    }
    if (found_count_ == kKeyCount) return 0;
    if (!shift_window()) return 1;
  }
}

ConfigFileReader::Key* ConfigFileReader::match_window() {
  // Every key ends in '=' or ':', so only a window ending in one of them can match.
  if (window_[2] != '=' && window_[2] != ':') return nullptr;
  for (Key& key : keys_) {
    if (!key.found && key.text == window_) return &key;
  }
  return nullptr;
}

bool ConfigFileReader::shift_window() {
  window_[0] = window_[1];
  window_[1] = window_[2];
  // With keys still missing, the file's last byte cannot complete one: its value would be empty.
  if (!file_.read(window_[2]) || file_.at_end()) {
    fault_ = ConfigFault::kDataMissing;
    return false;
  }
  return true;
}

bool ConfigFileReader::read_value(const Key& key) {
  switch (key.kind) {
    case KeyKind::kMenu: {
      if (sausl(kMenuText) != 0) return false;
      // Up to and including the first NUL; a NUL inside the text cuts the menu short there.
      for (std::size_t i = 0; i < tables_.men.size(); ++i) {
        tables_.men[i] = co1_[i];
        if (co1_[i] == 0) break;
      }
      return true;
    }
    case KeyKind::kSequence:
      if (sausl(kSequence) != 0) return false;
      cpy(key.slot);
      return true;
    case KeyKind::kTiming:
      return read_timing(key.timing);
  }
  return false;
}

bool ConfigFileReader::read_timing(TimingKey timing) {
  // The digit does not enter the window: the next scan step shifts in the byte after it.
  std::uint8_t digit = 0;
  if (!file_.read(digit) || digit < '0' || digit > '9') {
    fault_ = timing_fault(timing);
    return false;
  }
  const std::size_t d = digit - '0';
  switch (timing) {
    case TimingKey::kToneLength:
      tables_.tl = kToneMs[d];
      break;
    case TimingKey::kTonePause:
      tables_.tp = kToneMs[d];
      break;
    case TimingKey::kPauseSymbol:
      tables_.zp = kPauseSymbolMs[d];
      break;
  }
  return true;
}

std::uint8_t ConfigFileReader::sausl(std::uint8_t s) {
  for (int i = 0;; ++i) {
    std::uint8_t byte = 0;
    if (!file_.read(byte)) {
      fault_ = ConfigFault::kValueCutOff;
      return 1;
    }
    co1_[i] = byte;
    if (s == kMenuText && byte == kMenuEnd) {
      co1_[i + 1] = 0;  // the '*' stays part of the text
      return 0;
    }
    // The ending byte stays in co1; nothing is written after it.
    if (s == kSequence && ends_sequence(byte)) return 0;
    if (file_.at_end()) {
      fault_ = ConfigFault::kValueCutOff;
      return 1;
    }
    if (s == kSequence && i == kSwallowedPosition) {
      co1_[i] = ' ';
      return 0;
    }
    if (i == kMaxTextBytes) {
      fault_ = ConfigFault::kTextTooLong;
      return 1;
    }
  }
}

void ConfigFileReader::cpy(std::uint8_t cf) {
  if (cf >= tables_.t.size()) return;
  std::copy_n(co1_.begin(), kCopiedBytes, tables_.t[cf].begin());
}

ConfigFault ausl(ConfigTables& tables, FileSystem& fs, const Environment& env) {
  return ausl(tables, fs, config_beside_program(fs, env));
}

ConfigFault ausl(ConfigTables& tables, FileSystem& fs, const ConfigLocation& location) {
  std::unique_ptr<ByteReader> file;
  if (location.path) file = fs.open_read(*location.path);
  if (file == nullptr) return ConfigFault::kFileMissing;
  // The reader holds the value buffer and the key table for this one reading only. The file is
  // closed when `file` goes, on every path.
  ConfigFileReader reader(tables, *file);
  reader.read_keys();
  return reader.fault();
}

}  // namespace taston
