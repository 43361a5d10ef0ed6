#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

namespace taston {

// How far the time line has come, for another thread to read (the audio side, which renders the
// recording and sees to the device as time goes on): the point before which no write will be
// stamped any more. While the line waits for the real clock to reach a deadline, every point the
// real clock passes up to that deadline counts as reached as well, so a reader knows how far the
// session has come even in the middle of a long wait. The line's thread only publishes; it calls
// nothing.
class LineProgress {
 public:
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

  // The line's thread: no write will be stamped before line_us. What was published stays (a line
  // that made a tone ahead publishes its end before the real clock is there).
  void reached(std::int64_t line_us) {
    if (line_us <= reached_us_.load()) return;
    reached_us_.store(line_us);
    if (line_us >= wake_at_us_.load()) {
      { std::lock_guard<std::mutex> hold(mutex_); }
      woken_.notify_all();
    }
  }
  // The line's thread waits until the real clock reaches line_us; until wait_over(), the points
  // the real clock has reached up to there count as reached. Withdrawn before the thread reads
  // the clock to stamp anything, so that a reader that saw the wait saw an earlier clock.
  void waiting_until(std::int64_t line_us) { waiting_until_us_.store(line_us); }
  void wait_over() { waiting_until_us_.store(-1); }

  // The reader: how far the line has come, given the real clock on the line's scale, read before
  // this call.
  std::int64_t reached_us(std::int64_t real_now_us) const {
    const std::int64_t waiting_until_us = waiting_until_us_.load();
    const std::int64_t reached_us = reached_us_.load();
    if (waiting_until_us < 0) return reached_us;
    return std::max(reached_us, std::min(waiting_until_us, real_now_us));
  }
  // The reader sleeps until the line has reached wake_at_us (kNever: not for that), until
  // timeout (none: not for that) or until wake(), whichever comes first.
  void wait(std::int64_t wake_at_us, std::chrono::steady_clock::duration timeout, bool timed) {
    std::unique_lock<std::mutex> hold(mutex_);
    wake_at_us_.store(wake_at_us);
    const auto ready = [&] { return woken_up_ || reached_us_.load() >= wake_at_us; };
    if (timed) {
      woken_.wait_for(hold, timeout, ready);
    } else {
      woken_.wait(hold, ready);
    }
    wake_at_us_.store(kNever);
    woken_up_ = false;
  }
  // Any thread: ends the reader's wait now (its work changed: a device opened, the end came).
  void wake() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      woken_up_ = true;
    }
    woken_.notify_all();
  }

 private:
  std::atomic<std::int64_t> reached_us_{0};
  std::atomic<std::int64_t> waiting_until_us_{-1};
  std::atomic<std::int64_t> wake_at_us_{kNever};
  std::mutex mutex_;
  std::condition_variable woken_;
  bool woken_up_ = false;
};

}  // namespace taston
