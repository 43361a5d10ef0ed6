#pragma once

#include <cstddef>
#include <cstdint>

#include "console/key_source.h"

namespace taston {

// Keys from a pipe or a file: every byte is one key code as it is, with no decoding. At the end
// of the input every read gives ESC. A read that finds the pipe empty counts as waiting for the
// user (the time line then catches up with the clock). A signal while the pipe is empty, or
// kTickMs without a byte, gives kInterrupted.
class StreamKeys final : public KeySource {
 public:
  explicit StreamKeys(int fd) : fd_(fd) {}

  int read_key(bool& blocked) override;

 private:
  int fd_;
  bool ended_ = false;
  std::uint8_t buffer_[4096] = {};
  std::size_t next_ = 0;
  std::size_t size_ = 0;
};

}  // namespace taston
