#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/sample_stream.h"
#include "audio/sound_device.h"
#include "audio/sound_servers.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace taston {

// A playback stream on a server that speaks PulseAudio's protocol (PulseAudio, or PipeWire
// through pipewire-pulse), driven by libpulse's threaded main loop: mono 16-bit samples at the
// chip rate, one connection and one stream. The source is asked for blocks on the loop's thread
// whenever the server has room for one. No call waits for the server without a bound: the open
// waits for it at most kDeviceOpenLimit and not past a stop signal, and the close only drops the
// connection.
class PulseOutput final : public SoundDevice {
 public:
  // The block the source is asked for at a time (about 5 ms), as SDL's device asks.
  static constexpr std::size_t kBlockSamples = 256;
  // What the server is asked to hold ahead of what it plays: four blocks (20.6 ms), the buffer
  // SDL's driver asks PulseAudio for.
  static constexpr std::size_t kServerBlocks = 4;
  // The name of the loop's thread (top -H, /proc, the benchmarks).
  static constexpr const char* kThreadName = "sound-device";

  // A stream on server to its default sink, or to the sink whose description or name is
  // device_name. nullptr, why in failure and a message in error when none opened.
  static std::unique_ptr<PulseOutput> open(SampleSource& source, const SoundServer& server,
                                           const std::string& device_name,
                                           DeviceOpenFailure& failure, std::string& error);
  ~PulseOutput() override;
  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;

  BoundedCallEnd close() override;
  bool lost() const override { return lost_.load(std::memory_order_acquire); }
  std::string server() const override { return server_; }
  std::string no_answer(std::chrono::milliseconds limit) const override;
  std::int64_t server_holds_us() const override { return server_holds_us_; }
  // Held, the stream is corked and flushed: the server keeps it, playing nothing.
  bool can_hold() const override { return true; }
  void hold() override;
  BoundedCallEnd resume() override;
  std::int64_t start_fill_samples() const override {
    return static_cast<std::int64_t>(kServerBlocks * kBlockSamples);
  }

  // Renders whole blocks into the stream, at most most_samples and no more than the server has
  // room for now; how many samples it wrote. The loop's thread calls it with what the server asks
  // for; a caller that may render further ahead calls it with the loop locked (lock_loop).
  std::size_t write_blocks(std::size_t most_samples);
  // Holds the loop's lock while it lives: the stream's callbacks do not run meanwhile.
  class LoopLock;

  // The line for a server that speaks PulseAudio's protocol: "the PulseAudio server at …",
  // "PipeWire's pipewire-pulse".
  static std::string describe(const SoundServer& server);

 private:
  PulseOutput(SampleSource& source, std::string server);
  // Waits, the loop locked, until done() holds; not past deadline nor a stop signal.
  template <typename Done>
  BoundedCallEnd wait_locked(Done done, std::chrono::steady_clock::time_point deadline);
  bool connect_context(std::chrono::steady_clock::time_point deadline, DeviceOpenFailure& failure,
                       std::string& error);
  bool find_sink(const std::string& device_name, std::chrono::steady_clock::time_point deadline,
                 std::string& sink, DeviceOpenFailure& failure, std::string& error);
  bool connect_stream(const std::string& sink, std::chrono::steady_clock::time_point deadline,
                      DeviceOpenFailure& failure, std::string& error);
  void fail_on(BoundedCallEnd end, DeviceOpenFailure& failure, std::string& error) const;
  std::string library_error() const;
  // The open failed by the library's word: kNoDevice, and its error named; false.
  bool refused(DeviceOpenFailure& failure, std::string& error) const;

  static void on_context_state(pa_context* context, void* self);
  static void on_stream_state(pa_stream* stream, void* self);
  static void on_write(pa_stream* stream, std::size_t bytes, void* self);

  SampleSource& source_;
  const std::string server_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  std::int64_t server_holds_us_ = 0;
  // Set before the program drops the connection itself: only the server's own word is a loss.
  bool closing_ = false;  // guarded by the loop's lock
  bool held_ = false;     // corked: the source is not asked; guarded by the loop's lock
  std::atomic<bool> lost_{false};
};

class PulseOutput::LoopLock {
 public:
  explicit LoopLock(PulseOutput& output);
  ~LoopLock();
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

}  // namespace taston
