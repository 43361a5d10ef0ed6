#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/file_system.h"

namespace taston {

// Reads an open file descriptor one byte at a time through a buffer, and owns the descriptor:
// it is closed when the reader goes.
class BufferedFileReader final : public ByteReader {
 public:
  static constexpr std::size_t kDefaultBufferBytes = 4096;

  explicit BufferedFileReader(int fd, std::size_t buffer_bytes = kDefaultBufferBytes);
  ~BufferedFileReader() override;
  BufferedFileReader(const BufferedFileReader&) = delete;
  BufferedFileReader& operator=(const BufferedFileReader&) = delete;

  bool read(std::uint8_t& byte) override;
  // Refills the buffer when it is used up, so the end is known right after the last byte.
  bool at_end() override;

  // System reads made so far (each fills the buffer as far as the file allows).
  int refills() const { return refills_; }

 private:
  // False when the file has no further byte (or cannot be read any more).
  bool fill();

  int fd_;
  std::vector<std::uint8_t> buffer_;
  std::size_t next_ = 0;    // the next byte to hand out
  std::size_t filled_ = 0;  // bytes in the buffer
  bool exhausted_ = false;  // the file has been read to its end
  int refills_ = 0;
};

}  // namespace taston
