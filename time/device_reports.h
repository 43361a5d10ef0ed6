#pragma once

#include <atomic>
#include <cstdint>

namespace taston {

// What the sound device's thread tells the main thread about the sound it really played: that
// it played another block, and where its sound broke off when it stopped playing for a while (the
// process stopped, the machine did not run it, its server stopped), on the time line's scale.
// Written by the device thread (and by the sound output as it opens and closes the device), read
// by the main thread; lock-free.
class DeviceReports {
 public:
  // It played another block, which ended at until_us on the line.
  void played_block(std::int64_t until_us) {
    played_until_us_.store(until_us, std::memory_order_relaxed);
    blocks_.fetch_add(1, std::memory_order_release);
  }
  void played_block() { blocks_.fetch_add(1, std::memory_order_release); }
  // The device stopped playing: what it played ends at line_us, and it played again from
  // resumed_us on (what lies between was never heard).
  void broke_off_at(std::int64_t line_us, std::int64_t resumed_us) {
    broke_off_at_us_.store(line_us, std::memory_order_relaxed);
    resumed_at_us_.store(resumed_us, std::memory_order_relaxed);
    breaks_.fetch_add(1, std::memory_order_release);
  }
  void broke_off_at(std::int64_t line_us) { broke_off_at(line_us, line_us); }
  // The device asks for a block now (the real clock on the line's scale); a device opened counts
  // as asking from then on, one closed asks for nothing and is not waited for.
  void asked_at(std::int64_t real_us) { asked_at_us_.store(real_us, std::memory_order_release); }
  void opened_at(std::int64_t real_us) {
    asked_at(real_us);
    open_.store(true, std::memory_order_release);
  }
  void closed() { open_.store(false, std::memory_order_release); }
  // How much of what the device was handed its server may hold unplayed: after a stall of the
  // server that much is played late, or never, so what surely sounded before a break ends that
  // much earlier.
  void set_server_holds_us(std::int64_t us) {
    server_holds_us_.store(us, std::memory_order_relaxed);
  }
  std::int64_t server_holds_us() const { return server_holds_us_.load(std::memory_order_relaxed); }

  std::uint64_t blocks() const { return blocks_.load(std::memory_order_acquire); }
  std::uint64_t breaks() const { return breaks_.load(std::memory_order_acquire); }
  std::int64_t last_break_us() const { return broke_off_at_us_.load(std::memory_order_relaxed); }
  std::int64_t played_until_us() const { return played_until_us_.load(std::memory_order_relaxed); }
  std::int64_t last_resume_us() const { return resumed_at_us_.load(std::memory_order_relaxed); }
  bool closed_now() const { return !open_.load(std::memory_order_acquire); }
  // Whether an open device has asked for nothing for longer than gap_us by real_now_us: with the
  // program running, its server stopped taking sound.
  bool stalled(std::int64_t real_now_us, std::int64_t gap_us) const {
    return open_.load(std::memory_order_acquire) &&
           real_now_us - asked_at_us_.load(std::memory_order_acquire) > gap_us;
  }

 private:
  std::atomic<std::uint64_t> blocks_{0};
  std::atomic<std::int64_t> broke_off_at_us_{0};
  std::atomic<std::int64_t> resumed_at_us_{0};
  std::atomic<std::uint64_t> breaks_{0};
  std::atomic<std::int64_t> asked_at_us_{0};
  std::atomic<std::int64_t> played_until_us_{0};
  std::atomic<bool> open_{false};
  std::atomic<std::int64_t> server_holds_us_{0};
};

}  // namespace taston
