#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace taston {

// What the program has to tell on standard error once its screen is gone: collected while the
// terminal is in raw mode (a line written then would land in the middle of the screen) and
// written, one line each, after the terminal is restored.
class ExitNotes {
 public:
  void add(std::string line) { lines_.push_back(std::move(line)); }
  const std::vector<std::string>& lines() const { return lines_; }
  // Each line as "taston: LINE".
  std::string text() const;
  void print(std::FILE* out) const;

 private:
  std::vector<std::string> lines_;
};

}  // namespace taston
