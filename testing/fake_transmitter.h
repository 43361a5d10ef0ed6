#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "rig/transmitter.h"
#include "time/time_line.h"

namespace taston::test {

// One PTT change as the program asked for it: keyed or not, and when on the time line.
struct PttSwitch {
  bool on;
  std::int64_t line_us;
  bool at_once;  // switch_off_now(), at the line's time of the call
  bool operator==(const PttSwitch&) const = default;
};

// Keeps every change asked for, in order, for a test to compare with the sequence's sound.
class FakeTransmitter final : public Transmitter {
 public:
  explicit FakeTransmitter(const TimeLine& time) : time_(time) {}
  void switch_at(bool on, std::int64_t line_us) override {
    switches.push_back({on, line_us, false});
    if (line_us < time_.now_us()) ++asked_late;
  }
  void switch_off_now() override { switches.push_back({false, time_.now_us(), true}); }
  // Every change taken, unless the rig failed: then the last one refused.
  PttAnswers answers(std::chrono::milliseconds) override {
    PttAnswers answers;
    answers.asked = static_cast<int>(switches.size() - answered_up_to);
    answered_up_to = switches.size();
    if (rig_failed && answers.asked > 0) answers.refused.push_back("the rig refused it");
    return answers;
  }
  // The last PTT on, answered as a test set it up, on the line's time.
  KeyAnswer key_answer() override {
    auto key = std::find_if(switches.rbegin(), switches.rend(),
                            [](const PttSwitch& change) { return change.on; });
    if (key == switches.rend()) return {};
    if (key_refused) return {KeyAnswer::Kind::kRefused, 0};
    if (!key_confirmed_after_us || time_.now_us() < key->line_us + *key_confirmed_after_us)
      return {};
    return {KeyAnswer::Kind::kConfirmed, key->line_us + *key_confirmed_after_us};
  }
  void key_dropped(std::int64_t line_us) override {
    dropped_keys.push_back(line_us);
    switch_off_now();
  }
  bool finish() override {
    ++finishes;
    switches_at_finish = switches.size();
    return !rig_failed;
  }

  std::vector<PttSwitch> switches;
  // Set by a test: the rig refused a command or did not confirm the last unkey.
  bool rig_failed = false;
  // Set by a test: how long after its moment the rig confirms a PTT on (never: nullopt), or that
  // it refuses it.
  std::optional<std::int64_t> key_confirmed_after_us = 0;
  bool key_refused = false;
  std::vector<std::int64_t> dropped_keys;  // the moments of the PTT ons whose sequence was dropped
  int finishes = 0;
  std::size_t switches_at_finish = 0;  // how many changes had been asked for by then
  // Changes asked for after their moment had passed on the line: a real rig switches them late.
  int asked_late = 0;
  std::size_t answered_up_to = 0;  // the changes answers() has told of

 private:
  const TimeLine& time_;
};

}  // namespace taston::test
