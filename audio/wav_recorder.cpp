#include "audio/wav_recorder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace taston {

namespace {

constexpr std::int64_t kBytesPerFrame = 2;  // 16-bit mono
// What is told when the sound library fails without the system's reason.
constexpr const char* kHeaderNotWritten = "its WAV header could not be written";
constexpr const char* kSamplesNotWritten = "the sound could not be written to it";

// "12 h 0 min" for a number of frames at a rate.
std::string duration_text(std::int64_t frames, int rate_hz) {
  const std::int64_t minutes = frames / rate_hz / 60;
  return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

}  // namespace

std::unique_ptr<WavRecorder> WavRecorder::open(const std::string& path, std::string& error,
                                               int rate_hz, std::int64_t max_data_bytes,
                                               int held_fd) {
  SF_INFO info{};
  info.samplerate = rate_hz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  // Without blocking: a named pipe would wait in open() for a reader. Blocking again after, for
  // the writes.
  // A held file is shared with its holder (its lock with it) and emptied here, as O_TRUNC would.
  const int fd = held_fd >= 0 ? fcntl(held_fd, F_DUPFD_CLOEXEC, 0)
                              : ::open(path.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0 || (held_fd >= 0 && ftruncate(fd, 0) != 0)) {
    const int open_errno = errno;
    if (fd >= 0) ::close(fd);
    error = open_fault(path, std::strerror(open_errno));
    return nullptr;
  }
  // The header is brought up to date in place, so the file must be seekable.
  if (lseek(fd, 0, SEEK_SET) < 0) {
    ::close(fd);
    error = open_fault(path, "a recording must be seekable, and it is not");
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  errno = 0;
  SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (file == nullptr) {
    // The header's write failed (a full device): in the system's words, not the library's.
    error = open_fault(path, errno != 0 ? std::strerror(errno) : kHeaderNotWritten);
    ::close(fd);
    return nullptr;
  }
  sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  return std::unique_ptr<WavRecorder>(
      new WavRecorder(file, rate_hz, max_data_bytes / kBytesPerFrame));
}

WavRecorder::~WavRecorder() { close(); }

void WavRecorder::write_samples(const std::int16_t* samples, std::size_t count) {
  // After a failed write the recording ends: what it holds is the sound from its start, without
  // a gap where a write was lost.
  if (file_ == nullptr || write_failed_ || count == 0) return;
  const std::int64_t room = max_frames_ - frames_written_;
  const std::int64_t taken = std::min<std::int64_t>(static_cast<std::int64_t>(count), room);
  errno = 0;
  const sf_count_t written = taken > 0 ? sf_write_short(file_, samples, taken) : 0;
  if (written > 0) frames_written_ += written;
  if (written != taken) {
    fail(errno);
  } else if (taken < static_cast<std::int64_t>(count)) {
    write_failed_ = true;
    write_error_ = "a WAV file holds at most 4 GiB: the recording stopped after " +
                   duration_text(frames_written_, rate_hz_);
  }
}

void WavRecorder::close() {
  if (file_ == nullptr) return;
  SNDFILE* file = std::exchange(file_, nullptr);
  errno = 0;
  // The last header update can fail too.
  if (sf_close(file) != 0) fail(errno);
}

void WavRecorder::fail(int error_number) {
  if (write_failed_) return;
  write_failed_ = true;
  if (error_number != 0) {
    write_error_ = std::strerror(error_number);
  } else {
    write_error_ = file_ != nullptr ? kSamplesNotWritten : "the file could not be finished";
  }
}

}  // namespace taston
