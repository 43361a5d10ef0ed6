/*
 * Plays a SampleSource through an SDL device and sorts a failed open into a DeviceOpenFailure.
 * SDL's audio thread is handed only the shared Gate, not the SdlOutput: the constructor puts the
 * source in it, and close takes it out under the mutex. Opening and closing both have a time
 * limit, so a close can still be running after the output is gone.
 */
#include "audio/sdl_output.h"

#include <cstdlib>
#include <cstring>

#include "audio/sdl_device.h"
#include "time/sample_time.h"

namespace taston {

std::unique_ptr<SdlOutput> SdlOutput::open(SampleSource& source, const std::string& device_name,
                                           DeviceOpenFailure& failure, std::string& error) {
  // libpulse's own setting for a stream's buffer; one the user has set is kept.
  setenv("PULSE_LATENCY_MSEC", std::to_string(kServerBufferMs).c_str(), 0);
  std::unique_ptr<SdlOutput> output(new SdlOutput(source));
  const BoundedSdlDevice opened =
      open_sdl_device_within({.name = device_name,
                              .rate_hz = kChipRateHz,
                              .block_samples = kBlockSamples,
                              .pipewire_block_samples = kPipeWireBlockSamples,
                              .fill = &SdlOutput::fill_block,
                              .userdata = output->gate_.get()});
  if (opened.device.id == 0) {
    switch (opened.end) {
      case BoundedCallEnd::kTimedOut:
        failure = DeviceOpenFailure::kNoAnswer;
        break;
      case BoundedCallEnd::kStopped:
        failure = DeviceOpenFailure::kStopped;
        break;
      case BoundedCallEnd::kReturned:
        failure = opened.device.unknown_name ? DeviceOpenFailure::kUnknownName
                                             : DeviceOpenFailure::kNoDevice;
        break;
    }
    // The other texts say themselves what they are about.
    error = failure == DeviceOpenFailure::kNoDevice ? "no sound: " + opened.device.error
                                                    : opened.device.error;
    return nullptr;
  }
  // The device opens paused, so these fields are set before the first callback can come.
  output->device_ = opened.device.id;
  output->driver_ = opened.device.driver;
  start_sdl_device(output->device_);
  return output;
}

SdlOutput::SdlOutput(SampleSource& source) : gate_(std::make_shared<Gate>()) {
  gate_->source = &source;
}

SdlOutput::~SdlOutput() { close(); }

std::string SdlOutput::server() const {
  return "the sound server behind SDL's " + driver_ + " driver";
}

std::string SdlOutput::no_answer(std::chrono::milliseconds limit) const {
  return no_answer_text(driver_, limit);
}

bool SdlOutput::lost() const { return device_ != 0 && sdl_device_lost(device_); }

BoundedCallEnd SdlOutput::close() {
  // Zero after a failed open or an earlier close, so the destructor can follow an explicit close.
  if (device_ == 0) return BoundedCallEnd::kReturned;
  {
    // A block being filled ends first; later ones are silence.
    const std::lock_guard lock(gate_->mutex);
    gate_->source = nullptr;
  }
  // The lock is released by now, since a callback still to finish needs the mutex. Passing gate_
  // keeps the callback's userdata alive if the close outlasts this object.
  const BoundedCallEnd end = close_sdl_device_within(device_, gate_);
  // Cleared even after a timeout: a later close returns kReturned at once, and lost() gives false.
  device_ = 0;
  return end;
}

void SdlOutput::fill_block(void* gate, std::uint8_t* stream, int length_bytes) {
  auto* shared = static_cast<Gate*>(gate);
  const std::lock_guard lock(shared->mutex);
  if (shared->source == nullptr) {
    std::memset(stream, 0, static_cast<std::size_t>(length_bytes));
    return;
  }
  // The length comes in bytes: 512 bytes ask the source for 256 samples.
  shared->source->fill(reinterpret_cast<std::int16_t*>(stream),
                       static_cast<std::size_t>(length_bytes) / sizeof(std::int16_t));
}

}  // namespace taston
