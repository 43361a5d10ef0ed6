#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace taston::test {

// A WAV file as any player reads it, independently of the recorder that wrote it.
struct WavContents {
  bool opened = false;
  SF_INFO info{};                     // channels, rate, format and frames as the header says
  std::vector<std::int16_t> samples;  // interleaved, as many as could be read
};

WavContents read_wav(const std::string& path);

// A mono file's samples and rate; false when it cannot be read or has more than one channel.
bool read_mono_wav(const std::string& path, std::vector<std::int16_t>& samples, int& rate_hz);

// Raw 16-bit little-endian mono samples (what parec and pw-record write); false when the file
// cannot be opened.
bool read_raw_mono(const std::string& path, std::vector<std::int16_t>& samples);

}  // namespace taston::test
