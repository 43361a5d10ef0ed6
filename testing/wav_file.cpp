/*
 * Loads 16-bit samples into memory, from WAV files through libsndfile or from headerless files
 * byte by byte; failure to open is reported by a flag or a false return.
 */
#include "testing/wav_file.h"

#include <fstream>
#include <iterator>

namespace taston::test {

WavContents read_wav(const std::string& path) {
  WavContents contents;
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &contents.info);
  if (file == nullptr) return contents;
  contents.opened = true;
  contents.samples.resize(static_cast<std::size_t>(contents.info.frames * contents.info.channels));
  // sf_read_short counts single samples, not frames, and returns how many it read; a file shorter
  // than its header says is cut to that.
  contents.samples.resize(static_cast<std::size_t>(sf_read_short(
      file, contents.samples.data(), static_cast<sf_count_t>(contents.samples.size()))));
  sf_close(file);
  return contents;
}

bool read_mono_wav(const std::string& path, std::vector<std::int16_t>& samples, int& rate_hz) {
  WavContents contents = read_wav(path);
  // Both outputs stay untouched on failure.
  if (!contents.opened || contents.info.channels != 1) return false;
  samples = std::move(contents.samples);
  rate_hz = contents.info.samplerate;
  return true;
}

bool read_raw_mono(const std::string& path, std::vector<std::int16_t>& samples) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  samples.resize(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Unsigned bytes avoid sign extension: 0x34 0x12 gives 0x1234 on any host. An odd last byte is
    // ignored.
    const auto low = static_cast<unsigned char>(bytes[2 * i]);
    const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
  }
  return true;
}

}  // namespace taston::test
