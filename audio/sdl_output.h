#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "audio/sample_stream.h"
#include "audio/sound_device.h"
#include "process/bounded_call.h"
#include "time/sample_time.h"

namespace taston {

// An SDL2 audio device playing mono 16-bit samples at the chip rate; SDL converts to whatever
// the device takes. The driver is chosen as open_sdl_device says (audio/sdl_device.h). The source
// is asked for each block on SDL's audio thread.
class SdlOutput final : public SoundDevice {
 public:
  // The block the device thread asks for at a time (about 5 ms): small, so that the few blocks
  // a device holds stay well inside the stream's latency.
  static constexpr int kBlockSamples = 256;
  // What a PulseAudio server is asked to buffer ahead of the device. SDL would ask for a single
  // block, which a busy machine cannot keep filled: the server then plays silence in the middle
  // of a tone.
  static constexpr int kServerBufferMs = 20;
  // PipeWire is asked for the same through the block (see SdlDeviceRequest).
  static constexpr int kPipeWireBlockSamples = kChipRateHz * kServerBufferMs / 1000;

  // The device named device_name (empty: the default device); nullptr, why in failure and a
  // message in error when none opened.
  static std::unique_ptr<SdlOutput> open(SampleSource& source, const std::string& device_name,
                                         DeviceOpenFailure& failure, std::string& error);
  ~SdlOutput() override;
  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;

  // Stops the device, waiting for the library at most as long as for the open (a server that
  // stopped answering keeps it waiting for ever) and not after a stop signal that comes
  // meanwhile; kReturned when the library's close returned. Either way the source is not asked
  // again once it returns. Idempotent.
  BoundedCallEnd close() override;
  // Whether the device went away (its server gone); its source is then asked still, into nothing.
  bool lost() const override;
  std::string server() const override;
  std::string no_answer(std::chrono::milliseconds limit) const override;
  std::int64_t server_holds_us() const override { return kServerBufferMs * 1000; }
  // The driver the device plays through.
  const std::string& driver() const { return driver_; }

 private:
  // What the device's callback reaches: shared with a close that may outlive the output, and
  // cut from the source before the close begins.
  struct Gate {
    std::mutex mutex;
    SampleSource* source = nullptr;  // guarded by mutex; nullptr: silence
  };

  explicit SdlOutput(SampleSource& source);
  static void fill_block(void* gate, std::uint8_t* stream, int length_bytes);

  std::shared_ptr<Gate> gate_;
  std::uint32_t device_ = 0;
  std::string driver_;
};

}  // namespace taston
