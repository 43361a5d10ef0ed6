#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "bench/child_process.h"

namespace taston::bench {

// The null sink taston_line's monitor recorded (parec, or pw-record with PipeWire) in 1 ms
// fragments at 48 kHz, each fragment timed as it arrives, for the moment a sound was played.
class ServerMonitor {
 public:
  explicit ServerMonitor(bool pipewire);
  ~ServerMonitor();  // stops the recorder
  ServerMonitor(const ServerMonitor&) = delete;
  ServerMonitor& operator=(const ServerMonitor&) = delete;

  void stop();

  // The moment (monotonic_us) the first sample louder than 100 that arrived after after_us was
  // played, no later than its fragment arrived less the samples after it in the fragment; none
  // if none came. Samples before from are skipped; from is then set past a second of it, so
  // that the next press's sound is looked for after this one.
  std::optional<double> first_sound_after(std::int64_t after_us, std::size_t& from);

 private:
  struct Fragment {
    std::int64_t arrived_us;
    std::size_t end;  // index after its last sample
  };
  void record();

  ChildProcess recorder_;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<std::int16_t> samples_;
  std::vector<Fragment> fragments_;
};

}  // namespace taston::bench
