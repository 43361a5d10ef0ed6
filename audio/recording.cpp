#include "audio/recording.h"

#include <fcntl.h>
#include <sndfile.h>
#include <soxr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "time/sample_time.h"

namespace taston {

RecordingTap::RecordingTap(SampleSink& sink) : sink_(sink) {
  // A second of sound: the writer empties it far more often, so the device thread never grows it.
  filling_.reserve(kChipRateHz);
  writer_ = std::thread([this] { run(); });
}

RecordingTap::~RecordingTap() { close(); }

void RecordingTap::write_samples(const std::int16_t* samples, std::size_t count) {
  {
    std::lock_guard lock(mutex_);
    if (!writer_done_) {
      filling_.insert(filling_.end(), samples, samples + count);
      wake_.notify_one();
      return;
    }
  }
  sink_.write_samples(samples, count);
}

void RecordingTap::run() {
  std::vector<std::int16_t> writing;
  writing.reserve(kChipRateHz);
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return closing_ || !filling_.empty(); });
    const bool last = closing_;
    std::swap(writing, filling_);
    lock.unlock();
    if (!writing.empty()) sink_.write_samples(writing.data(), writing.size());
    writing.clear();
    lock.lock();
    if (last && filling_.empty()) {
      writer_done_ = true;
      return;
    }
  }
}

void RecordingTap::close() {
  if (closed_) return;
  closed_ = true;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

namespace {

constexpr std::size_t kBlockSamples = 4096;

}  // namespace

bool parse_recording_rate(std::string_view text, int& rate_hz, std::string& must_be) {
  int parsed = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  if (ec == std::errc() && ptr == end && !text.empty() &&
      (parsed == kChipRateHz || (parsed >= kMinRecordingRateHz && parsed <= kMaxRecordingRateHz))) {
    rate_hz = parsed;
    return true;
  }
  must_be = std::to_string(kChipRateHz) + " (the chip's own) or a rate from " +
            std::to_string(kMinRecordingRateHz) + " to " + std::to_string(kMaxRecordingRateHz) +
            " Hz";
  return false;
}

ResamplingSink::ResamplingSink(SampleSink& out, int from_rate_hz, int to_rate_hz)
    : out_(out), block_(kBlockSamples) {
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_LINEAR_PHASE);
  soxr_error_t error = nullptr;
  soxr_ = soxr_create(from_rate_hz, to_rate_hz, 1, &error, &io, &quality, nullptr);
  // soxr refuses only a rate or a sample format it does not take; the rates are checked where
  // the options are read, and the formats are fixed here.
  if (soxr_ == nullptr) throw std::runtime_error(std::string("soxr: ") + soxr_strerror(error));
}

ResamplingSink::~ResamplingSink() { soxr_delete(soxr_); }

void ResamplingSink::write_samples(const std::int16_t* samples, std::size_t count) {
  if (flushed_ || count == 0) return;
  drain(samples, count);
}

void ResamplingSink::flush() {
  if (flushed_) return;
  flushed_ = true;
  drain(nullptr, 0);
}

void ResamplingSink::drain(const std::int16_t* samples, std::size_t count) {
  // Input is taken as far as the output block allows; a null input is the end of the stream,
  // which soxr then empties block by block.
  for (;;) {
    std::size_t used = 0;
    std::size_t made = 0;
    soxr_process(soxr_, samples, count, &used, block_.data(), block_.size(), &made);
    if (made > 0) out_.write_samples(block_.data(), made);
    if (samples != nullptr) {
      samples += used;
      count -= used;
      if (count == 0 && made < block_.size()) return;
    } else if (made == 0) {
      return;
    }
  }
}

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
