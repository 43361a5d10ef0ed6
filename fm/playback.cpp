#include "fm/playback.h"

#include <algorithm>
#include <optional>

#include "chip/registers.h"

namespace taston {

namespace {

using Kind = PlayStep::Kind;

constexpr std::int64_t kUsPerMs = 1000;

// How long a step moves the clock, in ms.
int step_ms(const PlayStep& s) {
  if (s.kind == Kind::kWrite) return 2 * FmChip::kAccessWaitMs;
  if (s.kind == Kind::kWait) return s.ms;
  return 0;
}

// Keeps the span the time-out counts within it: for each step, how long the span still lasts
// from there as the steps have it, and where the sequence ends once cut.
class TimeOutGuard {
 public:
  // The channels' key-off: channel 0's register write and channel 1's index, access wait, data.
  static constexpr int kKeyOffMs = 3 * FmChip::kAccessWaitMs;

  TimeOutGuard(const std::vector<PlayStep>& steps, std::optional<int> time_out_ms)
      : limit_us_(time_out_ms.value_or(0) * kUsPerMs), left_ms_(steps.size() + 1, 0) {
    if (!time_out_ms) return;
    // From the span's end back: a PTT off asked for keys the transmitter its own ms longer.
    bool in_span = false;
    for (std::size_t i = steps.size(); i-- > 0;) {
      const PlayStep& s = steps[i];
      if (s.kind == Kind::kTimeOutTo) in_span = true;
      if (s.kind == Kind::kColour && end_ == 0) end_ = i;
      if (!in_span) continue;
      left_ms_[i] = s.kind == Kind::kUnkeyAt ? s.ms : step_ms(s) + left_ms_[i + 1];
      if (s.kind == Kind::kTimeOutFrom) break;
    }
  }

  void start(std::int64_t from_us) {
    counting_ = limit_us_ > 0;
    deadline_us_ = from_us + limit_us_;
  }
  void stop() { counting_ = false; }
  std::int64_t deadline_us() const { return deadline_us_; }
  // The latest moment a sequence can start its first tone's writes and still key them off before
  // the time-out; none when nothing is counted.
  std::optional<std::int64_t> latest_start_us() const {
    if (!counting_) return std::nullopt;
    return deadline_us_ - (2 * FmChip::kAccessWaitMs + kKeyOffMs) * kUsPerMs;
  }

  // Whether step i must not run: it would leave no time to key off before the time-out, and the
  // span would not have ended by then.
  bool cuts_at(std::size_t i, const PlayStep& s, std::int64_t now_us) const {
    if (!counting_ || (step_ms(s) == 0 && s.kind != Kind::kUnkeyAt)) return false;
    if (now_us + left_ms_[i] * kUsPerMs <= deadline_us_) return false;
    if (s.kind == Kind::kUnkeyAt) return true;
    return now_us + (step_ms(s) + kKeyOffMs) * kUsPerMs > deadline_us_;
  }
  // The step that ends a cut sequence: the colour back, the final wait.
  std::size_t end() const { return end_; }

 private:
  std::int64_t limit_us_;
  std::vector<int> left_ms_;
  std::size_t end_ = 0;
  std::int64_t deadline_us_ = 0;
  bool counting_ = false;
};

enum class Keyed : std::uint8_t { kYes, kDropped, kTimedOut };

// Waits until the rig has confirmed the PTT on due at key_us, then until after_ms past that
// confirmation. kDropped when the rig refused it, or had not confirmed it kKeyConfirmLimitMs
// after its moment; kTimedOut, at the time-out, when the first tone could not start by
// latest_us: the transmitter has been keyed (or asked to be) all that while.
Keyed wait_until_keyed(Console& con, Transmitter& transmitter, std::int64_t key_us, int after_ms,
                       std::optional<std::int64_t> latest_us, std::int64_t deadline_us) {
  TimeLine& time = con.time();
  // Whole milliseconds: the writes keep their places between the chip's samples.
  const auto wait_until = [&](std::int64_t until_us) {
    if (time.now_us() < until_us)
      con.delay(static_cast<std::uint16_t>((until_us - time.now_us() + 999) / 1000));
  };
  for (;;) {
    const KeyAnswer answer = transmitter.key_answer();
    if (answer.kind == KeyAnswer::Kind::kConfirmed) {
      const std::int64_t from_us = answer.at_us + after_ms * std::int64_t{1000};
      if (latest_us && from_us > *latest_us) {
        wait_until(deadline_us);
        return Keyed::kTimedOut;
      }
      wait_until(from_us);
      return Keyed::kYes;
    }
    if (answer.kind == KeyAnswer::Kind::kRefused ||
        time.now_us() >= key_us + kKeyConfirmLimitMs * std::int64_t{1000}) {
      return Keyed::kDropped;
    }
    if (latest_us && time.now_us() >= *latest_us) {
      wait_until(deadline_us);
      return Keyed::kTimedOut;
    }
    con.delay(1);
  }
}

}  // namespace

PlayOutcome play_steps(FmChip& chip, const std::vector<PlayStep>& steps, Transmitter* transmitter,
                       std::optional<int> time_out_ms) {
  Console& con = chip.con;
  TimeLine& time = con.time();
  TimeOutGuard guard(steps, time_out_ms);
  PlayOutcome outcome;
  for (const PlayStep& s : steps) {
    if (s.kind == Kind::kEcho) outcome.sequence += static_cast<char>(s.value);
  }
  int sounding = -1;  // the symbol echoed last, until it has been sent; -1: none
  // Channel 0's and channel 1's key-on values, for a key-off written by a cut.
  std::uint8_t keyed_on[2] = {0, 0};
  std::int64_t both_sound_us = 0;
  std::int64_t key_at_us = 0;
  std::int64_t unkey_at_us = 0;
  bool sent = true;
  bool in_tone = false;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const PlayStep& s = steps[i];
    if (guard.cuts_at(i, s, time.now_us())) {
      outcome.cut = true;
      guard.stop();
      if (s.kind == Kind::kUnkeyAt && sent) {
        // Every symbol sent: the tail alone is shortened.
        if (sounding >= 0) outcome.sent += static_cast<char>(sounding);
        sounding = -1;
        unkey_at_us = guard.deadline_us();
        if (transmitter) transmitter->switch_at(false, unkey_at_us);
        continue;
      }
      const std::int64_t wait_us =
          guard.deadline_us() - TimeOutGuard::kKeyOffMs * kUsPerMs - time.now_us();
      if (s.kind == Kind::kWait && wait_us >= kUsPerMs) {
        con.delay(static_cast<std::uint16_t>(wait_us / kUsPerMs));
      }
      chip.write_register(Opl2::key_block_frequency(0), keyed_on[0] & ~Opl2::kKeyOn);
      chip.bus.out(chip.ioadr, Opl2::key_block_frequency(1));
      con.delay(FmChip::kAccessWaitMs);
      chip.bus.out(chip.datadr, keyed_on[1] & ~Opl2::kKeyOn);
      unkey_at_us = std::min(time.now_us(), guard.deadline_us());
      if (in_tone) time.end_tone();
      if (transmitter) transmitter->switch_at(false, unkey_at_us);
      i = guard.end() - 1;
      continue;
    }
    switch (s.kind) {
      case Kind::kColour:
        con.textcolor(s.value);
        break;
      case Kind::kEcho:
        // A pause before is over: sent.
        if (sounding == 'P') outcome.sent += 'P';
        sounding = s.value;
        con.cprintf("%c", s.value);
        break;
      case Kind::kWrite:
        if (s.reg == Opl2::key_block_frequency(0)) keyed_on[0] = s.value;
        chip.write_register(s.reg, s.value);
        break;
      case Kind::kIndex:
        chip.bus.out(chip.ioadr, s.reg);
        break;
      case Kind::kData:
        if (s.value & Opl2::kKeyOn) keyed_on[1] = s.value;
        chip.bus.out(chip.datadr, s.value);
        break;
      case Kind::kWait:
        con.delay(static_cast<std::uint16_t>(s.ms));
        break;
      case Kind::kToneBegins:
        in_tone = true;
        time.begin_tone();
        break;
      case Kind::kBothSound:
        both_sound_us = time.now_us();
        break;
      case Kind::kToneEnds: {
        // One that sounded long enough counts as sent.
        in_tone = false;
        const std::optional<std::int64_t> broke_off_us = time.end_tone();
        sent = !broke_off_us || *broke_off_us - both_sound_us >= kReceiverTakesUs;
        if (sent && sounding >= 0) outcome.sent += static_cast<char>(sounding);
        if (sent) sounding = -1;
        break;
      }
      case Kind::kKeyAt:
        if (transmitter) {
          key_at_us = time.now_us() + s.ms * std::int64_t{1000};
          transmitter->switch_at(true, key_at_us);
        }
        break;
      case Kind::kUntilKeyed: {
        if (!transmitter) break;
        const Keyed keyed = wait_until_keyed(con, *transmitter, key_at_us, s.ms,
                                             guard.latest_start_us(), guard.deadline_us());
        if (keyed == Keyed::kDropped) {
          transmitter->key_dropped(key_at_us);
          guard.stop();  // nothing of it was sent: no time-out to tell
          i = static_cast<std::size_t>(s.to) - 1;
        } else if (keyed == Keyed::kTimedOut) {
          // The rig confirmed too late for a tone within the time-out: nothing sent, off at it.
          outcome.cut = true;
          guard.stop();
          unkey_at_us = guard.deadline_us();
          transmitter->switch_at(false, unkey_at_us);
          i = guard.end() - 1;
        }
        break;
      }
      case Kind::kUnkeyAt:
        if (sent && transmitter) {
          unkey_at_us = time.now_us() + s.ms * std::int64_t{1000};
          transmitter->switch_at(false, unkey_at_us);
        }
        break;
      case Kind::kAgainIfBroken:
        if (!sent) i = static_cast<std::size_t>(s.to) - 1;
        break;
      case Kind::kUntilUnkeyed:
        if (time.now_us() < unkey_at_us)
          con.delay(static_cast<std::uint16_t>((unkey_at_us - time.now_us() + 999) / 1000));
        break;
      case Kind::kTimeOutFrom:
        guard.start(time.now_us() + s.ms * kUsPerMs);
        break;
      case Kind::kTimeOutTo:
        guard.stop();
        break;
    }
  }
  if (!outcome.cut) outcome = PlayOutcome{};
  return outcome;
}

PlayOutcome tonausg(FmChip& chip, const ConfigTables& tables, std::uint8_t c, const PttKeying* ptt,
                    const PlayOptions& options) {
  const PlayTimings timings = play_timings(tables.tl, tables.tp, tables.zp, options.timing);
  const std::optional<PttTiming> ptt_timing =
      ptt ? std::optional(PttTiming{.lead_ms = ptt->lead_ms, .tail_ms = ptt->tail_ms})
          : std::nullopt;
  return play_steps(
      chip,
      play_schedule(tables.t[c], timings, chip.table, ptt_timing, options.time_out_ms.has_value()),
      ptt ? &ptt->transmitter : nullptr, options.time_out_ms);
}

}  // namespace taston
