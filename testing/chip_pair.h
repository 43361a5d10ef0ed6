#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/opl_core.h"

namespace taston::test {

// The program's own core and the library's full synthesis side by side, given the same writes
// and asked for the same samples: the core must give the library's samples, every one.
class ChipPair {
 public:
  void write(std::uint8_t reg, std::uint8_t value) {
    core_.write(reg, value);
    library_.write(reg, value);
  }

  // count samples on both; the index of the first that differs from the library's, or -1.
  std::int64_t generate(std::size_t count) {
    core_samples_.resize(count);
    library_samples_.resize(count);
    core_.generate(core_samples_.data(), count);
    library_.generate(library_samples_.data(), count);
    const std::int64_t base = position_;
    position_ += static_cast<std::int64_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (core_samples_[i] != library_samples_[i]) {
        last_difference_ = "sample " + std::to_string(base + static_cast<std::int64_t>(i)) +
                           ": core " + std::to_string(core_samples_[i]) + ", library " +
                           std::to_string(library_samples_[i]);
        return static_cast<std::int64_t>(i);
      }
    }
    return -1;
  }

  const OplCore& core() const { return core_; }
  // The samples of the last call, from the core.
  const std::vector<std::int16_t>& samples() const { return core_samples_; }
  // What the last difference was, for a failure message.
  const std::string& last_difference() const { return last_difference_; }
  std::int64_t position() const { return position_; }

 private:
  OplCore core_{ChipPath::core};
  OplCore library_{ChipPath::full};
  std::vector<std::int16_t> core_samples_;
  std::vector<std::int16_t> library_samples_;
  std::int64_t position_ = 0;
  std::string last_difference_;
};

}  // namespace taston::test
