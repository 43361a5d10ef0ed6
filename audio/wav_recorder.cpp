#include "audio/wav_recorder.h"

#include <sndfile.h>

namespace taston {

std::unique_ptr<WavRecorder> WavRecorder::open(const std::string& path, std::string& error,
                                               int rate_hz) {
  SF_INFO info{};
  info.samplerate = rate_hz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    error = "cannot write " + path + ": " + sf_strerror(nullptr);
    return nullptr;
  }
  sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  return std::unique_ptr<WavRecorder>(new WavRecorder(file));
}

WavRecorder::~WavRecorder() { close(); }

void WavRecorder::write_samples(const std::int16_t* samples, std::size_t count) {
  if (file_ == nullptr || count == 0) return;
  const sf_count_t written = sf_write_short(file_, samples, static_cast<sf_count_t>(count));
  if (written > 0) frames_written_ += written;
  if (written != static_cast<sf_count_t>(count)) write_failed_ = true;
}

void WavRecorder::close() {
  if (file_ == nullptr) return;
  sf_close(file_);
  file_ = nullptr;
}

}  // namespace taston
