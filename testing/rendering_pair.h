#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace taston::test {

// Two renderings of a chip side by side, given the same writes and asked for the same samples:
// the first must give the second's, every one. Each side has write(reg, value) and
// generate(mono, count).
template <typename First, typename Second>
class RenderingPair {
 public:
  RenderingPair(First first, Second second, const char* first_name, const char* second_name)
      : first_(std::move(first)),
        second_(std::move(second)),
        first_name_(first_name),
        second_name_(second_name) {}

  void write(std::uint8_t reg, std::uint8_t value) {
    first_.write(reg, value);
    second_.write(reg, value);
  }

  // count samples on both; the index of the first that differs from the second's, or -1.
  std::int64_t generate(std::size_t count) {
    first_samples_.resize(count);
    second_samples_.resize(count);
    first_.generate(first_samples_.data(), count);
    second_.generate(second_samples_.data(), count);
    const std::int64_t base = position_;
    position_ += static_cast<std::int64_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (first_samples_[i] != second_samples_[i]) {
        last_difference_ = "sample " + std::to_string(base + static_cast<std::int64_t>(i)) + ": " +
                           first_name_ + " " + std::to_string(first_samples_[i]) + ", " +
                           second_name_ + " " + std::to_string(second_samples_[i]);
        return static_cast<std::int64_t>(i);
      }
    }
    return -1;
  }

  const First& first() const { return first_; }
  const Second& second() const { return second_; }
  // The samples of the last call, from the first.
  const std::vector<std::int16_t>& samples() const { return first_samples_; }
  // What the last difference was, for a failure message.
  const std::string& last_difference() const { return last_difference_; }
  std::int64_t position() const { return position_; }

 private:
  First first_;
  Second second_;
  const char* first_name_;
  const char* second_name_;
  std::vector<std::int16_t> first_samples_;
  std::vector<std::int16_t> second_samples_;
  std::int64_t position_ = 0;
  std::string last_difference_;
};

}  // namespace taston::test
