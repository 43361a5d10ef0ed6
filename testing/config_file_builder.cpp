/*
 * Builds configuration text from an ordered list of entries, which the constructor fills with a
 * complete default file. The editing methods look an entry up by its original key, change it or
 * its place, and return the builder so that calls can be chained. build() then joins prefix,
 * entries and suffix without adding any separators, so line ends must be part of the texts given.
 */
#include "testing/config_file_builder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace taston::test {

namespace {

std::string slot_key(int slot) {
  char key[8];
  // Two digits, zero-padded: slot 1 gives "01=" and slot 24 gives "24=".
  std::snprintf(key, sizeof key, "%02d=", slot);
  return key;
}

}  // namespace

std::string ConfigFileBuilder::default_sequence(int slot) {
  return slot_key(slot).substr(0, 2) + "A";
}

ConfigFileBuilder::ConfigFileBuilder() {
  entries_.push_back({"ME=", "ME=", "Menu*\r\n"});
  entries_.push_back({"TL:", "TL:", "1\r\n"});
  entries_.push_back({"TP:", "TP:", "2\r\n"});
  entries_.push_back({"ZP:", "ZP:", "3\r\n"});
  for (int slot = 1; slot <= 24; ++slot) {
    entries_.push_back({slot_key(slot), slot_key(slot), default_sequence(slot) + "\r\n"});
  }
}

ConfigFileBuilder::Entry& ConfigFileBuilder::entry(const std::string& key) {
  auto it = std::ranges::find(entries_, key, &Entry::key);
  // An unknown key throws, so a mistyped key in a test cannot pass unnoticed as an edit without
  // effect.
  if (it == entries_.end()) throw std::invalid_argument("no entry " + key);
  return *it;
}

ConfigFileBuilder& ConfigFileBuilder::set(const std::string& key, std::string rest) {
  entry(key).rest = std::move(rest);
  return *this;
}

ConfigFileBuilder& ConfigFileBuilder::rename(const std::string& key, std::string written_key) {
  // Only the written text changes; later calls still find the entry under its old key.
  entry(key).written_key = std::move(written_key);
  return *this;
}

ConfigFileBuilder& ConfigFileBuilder::remove(const std::string& key) {
  Entry& e = entry(key);
  entries_.erase(entries_.begin() + (&e - entries_.data()));
  return *this;
}

ConfigFileBuilder& ConfigFileBuilder::move_to_end(const std::string& key) {
  // Copied before the removal, because erasing would leave a reference into the vector pointing at
  // the wrong entry or past the end.
  Entry moved = entry(key);
  remove(key);
  entries_.push_back(std::move(moved));
  return *this;
}

ConfigFileBuilder& ConfigFileBuilder::reverse() {
  std::ranges::reverse(entries_);
  return *this;
}

ConfigFileBuilder& ConfigFileBuilder::prefix(std::string text) {
  prefix_ = std::move(text);
  return *this;
}

ConfigFileBuilder& ConfigFileBuilder::suffix(std::string text) {
  suffix_ = std::move(text);
  return *this;
}

std::string ConfigFileBuilder::build() const {
  std::string text = prefix_;
  for (const Entry& e : entries_) text += e.written_key + e.rest;
  return text + suffix_;
}

}  // namespace taston::test
