#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/sample_stream.h"

namespace taston {

// An SDL2 audio device playing mono 16-bit samples at the chip rate; SDL converts to whatever
// the device takes. SDL_AUDIODRIVER picks the driver as usual. The source is asked for each
// block on SDL's audio thread.
class SdlOutput {
 public:
  // The block the device thread asks for at a time (about 5 ms): small, so that the few blocks
  // a device holds stay well inside the stream's latency.
  static constexpr int kBlockSamples = 256;
  // What a PulseAudio server is asked to buffer ahead of the device. SDL would ask for a single
  // block, which a busy machine cannot keep filled: the server then plays silence in the middle
  // of a tone.
  static constexpr int kServerBufferMs = 20;

  // nullptr and a message in error when no device could be opened.
  static std::unique_ptr<SdlOutput> open(SampleSource& source, std::string& error);
  ~SdlOutput();
  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;

  // Stops the device; once it returns the source is not asked again. Idempotent.
  void close();
  std::string driver_name() const;

 private:
  SdlOutput(SampleSource& source) : source_(source) {}
  static void fill_block(void* self, std::uint8_t* stream, int length_bytes);

  SampleSource& source_;
  std::uint32_t device_ = 0;
};

}  // namespace taston
