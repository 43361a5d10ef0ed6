#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "audio/device_feed.h"
#include "time/clock.h"
#include "time/sample_time.h"

namespace taston::test {

// A machine's real clock with a sound device on it that queues ahead at its server, as a
// PulseAudio stream with a long buffer does: the server plays the queue at the clock's pace (a
// listener hears silence where it has nothing to play), and the device asks for as much as the
// queue can hold every server period and whenever the program sleeps (it is woken by what the
// line publishes; or, woken_by_line false, only every server period). The whole program may be
// stopped for a while, as SIGSTOP does: the device's thread stops with it, the server plays on from
// the queue. Or the server alone stops: it plays and asks for nothing meanwhile, and the program
// runs on. Time only jumps; sleeping is where the device and its server get their turn.
class QueueingDeviceClock final : public Clock {
 public:
  // How often the server asks for more.
  static constexpr std::int64_t kPeriodUs = 5000;

  explicit QueueingDeviceClock(bool woken_by_line = true,
                               std::size_t capacity_samples = 2 * kChipRateHz)
      : woken_by_line_(woken_by_line), capacity_(capacity_samples) {}

  void attach(DeviceFeed& feed) { feed_ = &feed; }
  // The process stops at at_us for length_us (once).
  void stop_at_us(std::int64_t at_us, std::int64_t length_us) {
    program_stop_ = Stop{at_us, length_us};
  }
  // The server stops at at_us for length_us (once).
  void stop_server_at_us(std::int64_t at_us, std::int64_t length_us) {
    server_stop_ = Stop{at_us, length_us};
  }

  std::int64_t now_us() override { return now_us_; }
  bool sleep_until_us(std::int64_t deadline_us) override {
    if (woken_by_line_) ask();
    for (;;) {
      const std::int64_t tick_us = (now_us_ / kPeriodUs + 1) * kPeriodUs;
      if (program_stop_ && program_stop_->at_us <= std::min(deadline_us, tick_us)) {
        // The server plays on from the queue; the device asks again once the program runs.
        play_until(std::max(now_us_, program_stop_->at_us) + program_stop_->length_us);
        program_stop_.reset();
        ask();
        continue;
      }
      if (tick_us > deadline_us) break;
      play_until(tick_us);
      ask();
    }
    play_until(std::max(now_us_, deadline_us));
    return true;
  }

  // What a listener at the server heard, a sample for each of the chip's sample times from the
  // clock's start.
  const std::vector<std::int16_t>& heard() const { return heard_; }
  // When the server last played a sample it was given (-1: never).
  std::int64_t last_played_us() const { return last_played_us_; }
  // How many times the queue was taken back.
  int taken_back() const { return taken_back_; }

 private:
  struct Stop {
    std::int64_t at_us;
    std::int64_t length_us;
    bool covers(std::int64_t time_us) const {
      return time_us >= at_us && time_us < at_us + length_us;
    }
  };

  bool server_stopped(std::int64_t time_us) const {
    return server_stop_ && server_stop_->covers(time_us);
  }
  // The server plays up to time_us: one sample from the queue for each sample time, none while
  // it stands.
  void play_until(std::int64_t time_us) {
    for (;;) {
      const std::int64_t at_us = us_at_sample(static_cast<std::int64_t>(heard_.size()));
      if (at_us >= time_us) break;
      if (server_stopped(at_us) || queue_.empty()) {
        heard_.push_back(0);
        continue;
      }
      heard_.push_back(queue_.front());
      queue_.pop_front();
      last_played_us_ = at_us;
    }
    now_us_ = std::max(now_us_, time_us);
  }
  void ask() {
    if (feed_ == nullptr || server_stopped(now_us_)) return;
    block_.resize(capacity_);
    const DeviceFeed::AheadBlock got = feed_->fill_ahead(
        block_.data(), capacity_ - std::min(capacity_, queue_.size()), queue_.size());
    if (got.take_back) {
      queue_.clear();
      ++taken_back_;
    }
    queue_.insert(queue_.end(), block_.begin(),
                  block_.begin() + static_cast<std::ptrdiff_t>(got.count));
  }

  bool woken_by_line_;
  std::size_t capacity_;
  DeviceFeed* feed_ = nullptr;
  std::int64_t now_us_ = 0;
  std::deque<std::int16_t> queue_;
  std::vector<std::int16_t> block_;
  std::vector<std::int16_t> heard_;
  std::int64_t last_played_us_ = -1;
  int taken_back_ = 0;
  std::optional<Stop> program_stop_;
  std::optional<Stop> server_stop_;
};

}  // namespace taston::test
