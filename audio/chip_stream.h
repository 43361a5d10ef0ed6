#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/opl_core.h"
#include "audio/sample_stream.h"

namespace taston {

// The chip's output as one numbered stream of samples. A register write made now takes effect at
// sample position(), the next one rendered.
class ChipStream {
 public:
  explicit ChipStream(std::int64_t first_sample = 0, ChipPath path = ChipPath::core)
      : core_(path), position_(first_sample) {}

  std::int64_t position() const { return position_; }
  void write(std::uint8_t reg, std::uint8_t value) { core_.write(reg, value); }
  // No sound until a key-on is written (see OplCore::silent).
  bool silent() const { return core_.silent(); }
  // Whether silent() can say so at all (the library's full path never does).
  bool knows_silence() const { return core_.path() == ChipPath::core; }
  void render(std::int16_t* samples, std::size_t count);
  // Renders into sink every sample before end_sample (none if the stream is already there).
  void render_until(std::int64_t end_sample, SampleSink& sink);
  // Renumbers the stream by delta samples without producing or dropping any sound, so that
  // later writes land delta samples earlier (delta > 0) or later (delta < 0).
  void renumber(std::int64_t delta) { position_ += delta; }

 private:
  OplCore core_;
  std::int64_t position_;
};

}  // namespace taston
