#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "audio/sample_stream.h"
#include "audio/sound_device.h"
#include "process/bounded_call.h"

namespace taston {

// What the program asks of an ALSA PCM: mono 16-bit samples at the chip rate, in blocks of one
// period, a few periods buffered; plug's conversion makes what the card takes of it.
struct AlsaRequest {
  std::string pcm;  // the PCM's ALSA name: "default", "hw:0,0", "plughw:1"
  unsigned rate_hz = 0;
  unsigned channels = 0;
  unsigned period_samples = 0;
  unsigned buffer_samples = 0;
  // The card starts once this much is queued: the whole buffer, written at once.
  unsigned start_samples = 0;
  // Whether ALSA converts rate and format itself: a "hw:" device takes only what the card
  // does, so it is opened as the same card's "plughw:".
  bool plug = false;
};

// The request for the device named device_name (empty: "default").
AlsaRequest alsa_request_for(const std::string& device_name);

// A PCM of ALSA itself, for a machine without a sound server: the source is asked for each block
// on a thread of its own whenever the card has room for one. The PCM is opened non-blocking; its
// open and close are bounded calls (a plugin's server may not answer). An underrun is recovered
// and the card plays on: the feed sees the gap by its own clock, since nothing was asked meanwhile.
// The device is lost only when ALSA says it went away (unplugged, or a handle no longer valid).
class AlsaOutput final : public SoundDevice {
 public:
  // The block asked for at a time (about 5 ms), as SDL's device asks.
  static constexpr unsigned kBlockSamples = 256;
  // The card's buffer: four blocks (20.6 ms), what SDL's drivers hold.
  static constexpr unsigned kBufferBlocks = 4;
  // The name of the device's thread (top -H, /proc, the benchmarks).
  static constexpr const char* kThreadName = "sound-device";

  // nullptr, why in failure and a message in error when the PCM did not open.
  static std::unique_ptr<AlsaOutput> open(SampleSource& source, const std::string& device_name,
                                          DeviceOpenFailure& failure, std::string& error);
  ~AlsaOutput() override;
  AlsaOutput(const AlsaOutput&) = delete;
  AlsaOutput& operator=(const AlsaOutput&) = delete;

  BoundedCallEnd close() override;
  bool lost() const override;
  // "the ALSA device default", "the ALSA device hw:0,0".
  std::string server() const override { return describe(name_); }
  std::string no_answer(std::chrono::milliseconds limit) const override;
  std::int64_t server_holds_us() const override { return holds_us_; }
  // Held, the PCM is dropped (what the card holds unplayed is gone) and prepared at resume.
  bool can_hold() const override { return true; }
  void hold() override;
  BoundedCallEnd resume() override;
  std::int64_t start_fill_samples() const override { return buffer_samples_; }

  static std::string describe(const std::string& pcm_name);

 private:
  // What the device's thread and the bounded calls share: a call left running (a plugin whose
  // server stopped answering) may outlive the output.
  struct Pcm;

  AlsaOutput(std::shared_ptr<Pcm> pcm, std::string name);
  // Runs work on the PCM, its lock held, within kDeviceOpenLimit; a call left running leaves
  // the PCM to it, and every later one ends at once as that one did (timed out, or stopped).
  BoundedCallEnd call_on_pcm(void (*work)(Pcm&), StopsHeeded stops);

  std::shared_ptr<Pcm> pcm_;
  const std::string name_;
  std::int64_t holds_us_ = 0;
  std::int64_t buffer_samples_ = 0;
  // How the call on the PCM that was left running ended; kReturned: none was.
  BoundedCallEnd left_running_ = BoundedCallEnd::kReturned;
  bool closed_ = false;
  std::thread thread_;
};

}  // namespace taston
