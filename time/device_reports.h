#pragma once

#include <atomic>
#include <cstdint>

namespace taston {

// What the sound device's thread tells the main thread about the sound it really played: that
// it played another block, and where its sound broke off when it stopped playing for a while in
// the middle of a sound (the process stopped, the machine did not run it), on the time line's
// scale. Written by the device thread, read by the main thread; lock-free.
class DeviceReports {
 public:
  void played_block() { blocks_.fetch_add(1, std::memory_order_release); }
  // The device stopped playing while the chip sounded: what it played ends at line_us.
  void broke_off_at(std::int64_t line_us) {
    broke_off_at_us_.store(line_us, std::memory_order_relaxed);
    breaks_.fetch_add(1, std::memory_order_release);
  }

  std::uint64_t blocks() const { return blocks_.load(std::memory_order_acquire); }
  std::uint64_t breaks() const { return breaks_.load(std::memory_order_acquire); }
  std::int64_t last_break_us() const { return broke_off_at_us_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> blocks_{0};
  std::atomic<std::int64_t> broke_off_at_us_{0};
  std::atomic<std::uint64_t> breaks_{0};
};

}  // namespace taston
