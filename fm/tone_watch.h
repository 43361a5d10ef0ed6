#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "time/device_reports.h"
#include "time/stall_rule.h"
#include "time/time_line.h"

namespace taston {

// The tone, stall and resend policy beside the player: a tone sounds from its first key-on to
// its last key-off, and the player marks the span. A stall inside it is handled so that no
// receiver hears a tone in two pieces: with live sound, a stall that broke the device's sound off
// in the tone ends the wait it is found in at once (the device keeps the rest of the tone silent:
// see DeviceFeed), and end_tone() says where the sound broke off; without live sound nothing was
// heard in pieces, and the stall is taken up when the tone ends, so that the recording keeps the
// whole tone and the stall becomes silence after it. With tones made ahead (LinePolicy::
// tones_ahead) the tone's waits do not sleep; end_tone() waits until the device has played the
// tone's end, and says where a break the device reported cut it.
//
// It reads the line's clock and the device's reports, and is the line's stall rule for as long as
// it lives (the one it replaced is the line's again after it).
class ToneWatch final : public StallRule {
 public:
  explicit ToneWatch(TimeLine& line);
  ~ToneWatch() override;
  ToneWatch(const ToneWatch&) = delete;
  ToneWatch& operator=(const ToneWatch&) = delete;

  // After a stall in a tone with live sound, how long the line waits at most (in steps) for the
  // device to play again and tell whether its sound broke off too.
  static constexpr std::int64_t kDeviceAnswerUs = 100000;
  static constexpr std::int64_t kDeviceAnswerStepUs = 1000;
  // With live sound, an open device that has asked for nothing for this long while the program
  // ran has a server that stopped taking sound (a device asks every 5 to 43 ms); a tone's end
  // waits for it at most kServerWaitUs.
  static constexpr std::int64_t kServerStalledUs = 100000;
  static constexpr std::int64_t kServerWaitUs = 3500000;
  // With tones made ahead: how far behind the real clock the device may play the tone's end
  // (its latency and a step of the wait) without the wait after it counting as a stall.
  static constexpr std::int64_t kPlayedLagLimitUs = 60000;

  // silence_us: how long nothing sounding is written after the tone (with tones made ahead, the
  // device is given the tone's release in that silence at once).
  void begin_tone();
  std::optional<std::int64_t> end_tone(std::int64_t silence_us = 0);

  // A tone sent again although a receiver may have taken the piece of it that sounded before a
  // stall cut it (see the player): kept for the lines after the end.
  struct RepeatRisk {
    std::uint8_t symbol;      // as echoed
    std::int64_t cut_at_us;   // where its sound broke off, on the line
    std::int64_t sounded_us;  // how much of it had sounded
  };
  void note_repeat_risk(const RepeatRisk& risk) { repeat_risks_.push_back(risk); }
  const std::vector<RepeatRisk>& repeat_risks() const { return repeat_risks_; }

  // The line's waits ask (StallRule).
  std::int64_t lateness_allowed_us() const override { return played_lag_us_; }
  bool stall_held() const override { return stall_held_; }
  bool stall_found() override;
  bool ends_wait() override { return tone_broken_off(); }
  bool waits_ahead() const override { return in_tone_ && line_.policy().tones_ahead; }
  void deadline_kept() override { played_lag_us_ = 0; }

 private:
  // With live sound in a tone: whether the device's sound broke off in it. After a stall the
  // device is given a moment to run again and tell (it is stopped with the program).
  bool tone_broken_off();
  // With live sound: waits while the device's server takes no sound (see end_tone), then moves
  // the line on by the wait; whether it did.
  bool wait_for_stalled_device();
  // With tones made ahead: whether a break the device reported cut the tone that ends at
  // tone_end_us (it fell before its end, and the device played again after its start).
  bool tone_cut_by_break(std::int64_t tone_end_us) const;

  TimeLine& line_;
  const DeviceReports& reports_;
  StallRule* replaced_;

  // The tone in progress.
  bool in_tone_ = false;
  std::int64_t tone_start_us_ = 0;
  std::uint64_t breaks_before_tone_ = 0;
  // Where the device's sound broke off in the tone.
  std::optional<std::int64_t> tone_broke_off_us_;
  // A stall found in the tone without live sound, taken up at its end.
  bool stall_held_ = false;
  // With live sound: a stall was found in the tone, and the device has not yet told whether it
  // stopped too.
  bool stall_unanswered_ = false;
  // With tones made ahead: how late the real clock may be in the wait after a tone's end, for
  // the device played that end this far behind it.
  std::int64_t played_lag_us_ = 0;
  // The device's block count when a stalled server was last waited for in vain (-1: never).
  std::uint64_t unanswered_at_blocks_ = ~std::uint64_t{0};

  std::vector<RepeatRisk> repeat_risks_;
};

}  // namespace taston
