#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include "console/key_source.h"
#include "console/pc_keys.h"
#include "testing/virtual_clock.h"

namespace taston::test {

// Keys a person types at moments of the virtual clock, into the PC's keyboard buffer as a
// terminal's keys go: read at once while the program waits for one, taken in at its waits while
// it is busy. A read with nothing typed yet waits (the clock jumps) until the next key; after the
// last, every read gives ESC.
class TypedKeys final : public KeySource {
 public:
  // The clock the keys are typed by (a ProgramRig's, made after its keys).
  void follow(VirtualClock& clock) { clock_ = &clock; }

  void type(std::int64_t at_us, int code) { typed_.push_back({at_us, code}); }

  int read_key(bool& blocked) override {
    blocked = false;
    take_in(false);
    if (buffer_.empty()) {
      if (typed_.empty()) return kEscKey;
      blocked = true;
      if (typed_.front().first > clock_->now_us()) {
        clock_->advance_us(typed_.front().first - clock_->now_us());
      }
      take_in(false);
    }
    return buffer_.take();
  }
  int take_typed_ahead() override {
    take_in(true);
    return std::exchange(dropped_, 0);
  }
  int dropped_in_all() const { return dropped_in_all_; }

 private:
  void take_in(bool typed_ahead) {
    while (!typed_.empty() && typed_.front().first <= clock_->now_us()) {
      const int code = typed_.front().second;
      typed_.pop_front();
      if (!(typed_ahead ? buffer_.put_typed_ahead(code) : buffer_.put(code))) {
        ++dropped_;
        ++dropped_in_all_;
      }
    }
  }

  VirtualClock* clock_ = nullptr;
  std::deque<std::pair<std::int64_t, int>> typed_;
  KeyboardBuffer buffer_;
  int dropped_ = 0;
  int dropped_in_all_ = 0;
};

}  // namespace taston::test
