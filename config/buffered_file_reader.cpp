#include "config/buffered_file_reader.h"

#include <unistd.h>

#include <cerrno>

namespace taston {

BufferedFileReader::BufferedFileReader(int fd, std::size_t buffer_bytes)
    : fd_(fd), buffer_(buffer_bytes == 0 ? 1 : buffer_bytes) {}

BufferedFileReader::~BufferedFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool BufferedFileReader::fill() {
  if (next_ < filled_) return true;
  if (exhausted_) return false;
  next_ = 0;
  filled_ = 0;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    ++refills_;
    if (got > 0) {
      filled_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    // End of file, or an error that would recur: either way nothing more can be read.
    exhausted_ = true;
    return false;
  }
}

bool BufferedFileReader::read(std::uint8_t& byte) {
  if (!fill()) return false;
  byte = buffer_[next_++];
  return true;
}

bool BufferedFileReader::at_end() { return !fill(); }

}  // namespace taston
