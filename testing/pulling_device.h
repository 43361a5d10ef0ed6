#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "audio/sample_stream.h"
#include "audio/sdl_output.h"
#include "time/clock.h"
#include "time/sample_time.h"

namespace taston::test {

// A machine's real clock with a sound device on it that asks for a block of samples every block
// length (the way SDL's thread does), and a way to stop the whole process for a while as
// SIGSTOP does: the device stops with the program and, once it runs again, first refills the
// server's buffer in a burst. Or the sound server alone stops for a while: the program runs on,
// the device asks for nothing, then refills the same way. Time only jumps; sleeping is where the
// device gets its turn.
class PullingDeviceClock final : public Clock {
 public:
  static constexpr std::int64_t kBlockSamples = SdlOutput::kBlockSamples;
  static constexpr int kRefillBlocks = 4;

  void attach(SampleSource& source) { source_ = &source; }
  // The process stops at at_us for length_us (once).
  void stop_at_us(std::int64_t at_us, std::int64_t length_us) {
    stop_at_us_ = at_us;
    stop_length_us_ = length_us;
  }

  // The server stops at at_us for length_us (once): no block is asked for meanwhile.
  void stop_server_at_us(std::int64_t at_us, std::int64_t length_us) {
    server_stop_at_us_ = at_us;
    server_stop_length_us_ = length_us;
  }

  std::int64_t now_us() override { return now_us_; }
  bool sleep_until_us(std::int64_t deadline_us) override {
    for (;;) {
      const std::int64_t next_block_us = block_time_us(blocks_);
      const std::int64_t next_us = std::min(deadline_us, next_block_us);
      if (stop_at_us_ && *stop_at_us_ <= next_us) {
        now_us_ = std::max(now_us_, *stop_at_us_) + stop_length_us_;
        stop_at_us_.reset();
        run_origin_us_ = now_us_;
        blocks_ = 0;
        for (int i = 0; i < kRefillBlocks; ++i) pull();
        continue;
      }
      if (next_block_us > deadline_us) break;
      now_us_ = std::max(now_us_, next_block_us);
      if (server_stop_at_us_ && *server_stop_at_us_ <= now_us_) {
        // The blocks due while the server stands are never asked for; the sleeper runs on.
        const std::int64_t resumes_us = *server_stop_at_us_ + server_stop_length_us_;
        if (deadline_us < resumes_us) break;
        now_us_ = resumes_us;
        server_stop_at_us_.reset();
        run_origin_us_ = now_us_;
        blocks_ = 0;
        for (int i = 0; i < kRefillBlocks; ++i) pull();
        continue;
      }
      pull();
    }
    now_us_ = std::max(now_us_, deadline_us);
    return true;
  }

  // Every sample the device was given, in order: what it played, the stall left out.
  const std::vector<std::int16_t>& played() const { return played_; }

 private:
  std::int64_t block_time_us(std::int64_t block) const {
    return run_origin_us_ + block * kBlockSamples * 1'000'000 / kChipRateHz;
  }
  void pull() {
    std::int16_t block[kBlockSamples];
    if (source_ != nullptr) source_->fill(block, kBlockSamples);
    played_.insert(played_.end(), block, block + kBlockSamples);
    ++blocks_;
  }

  SampleSource* source_ = nullptr;
  std::int64_t now_us_ = 0;
  std::int64_t run_origin_us_ = 0;
  std::int64_t blocks_ = 0;
  std::optional<std::int64_t> stop_at_us_;
  std::int64_t stop_length_us_ = 0;
  std::optional<std::int64_t> server_stop_at_us_;
  std::int64_t server_stop_length_us_ = 0;
  std::vector<std::int16_t> played_;
};

}  // namespace taston::test
