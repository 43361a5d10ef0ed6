#pragma once

#include <string>
#include <vector>

namespace taston::test {

// Assembles the text of a configuration file holding all 28 keys, so that a test states only
// what differs. Each entry is its key followed by the rest of its text (value and line end):
//   ME=Menu*\r\n  TL:1\r\n  TP:2\r\n  ZP:3\r\n  01=01A\r\n ... 24=24A\r\n
class ConfigFileBuilder {
 public:
  ConfigFileBuilder();

  // Replaces what follows key (its value and everything up to the next entry).
  ConfigFileBuilder& set(const std::string& key, std::string rest);
  // Writes the entry with another key text (e.g. "NAME=" for "ME=").
  ConfigFileBuilder& rename(const std::string& key, std::string written_key);
  ConfigFileBuilder& remove(const std::string& key);
  // Moves the entry to the end of the file.
  ConfigFileBuilder& move_to_end(const std::string& key);
  ConfigFileBuilder& reverse();
  ConfigFileBuilder& prefix(std::string text);
  ConfigFileBuilder& suffix(std::string text);

  std::string build() const;

  // The value the builder gives slot n (1-24) unless told otherwise.
  static std::string default_sequence(int slot);

 private:
  struct Entry {
    std::string key;
    std::string written_key;
    std::string rest;
  };
  Entry& entry(const std::string& key);

  std::vector<Entry> entries_;
  std::string prefix_;
  std::string suffix_;
};

}  // namespace taston::test
