#include "fm/playback.h"

#include <algorithm>
#include <optional>

#include "chip/registers.h"

namespace taston {

namespace {

constexpr std::int64_t kUsPerMs = 1000;

// Keeps the span the time-out counts within it. Where a sequence stands is counted in the
// schedule's own milliseconds (its accesses and waits as planned, a tone sent again from its
// start again), so that how long the span still lasts from each point is known beforehand.
class TimeOutGuard {
 public:
  // The channels' key-off.
  static constexpr int kKeyOffMs = writes_ms(kToneShape.off);

  TimeOutGuard(const PlaySchedule& schedule, std::optional<int> time_out_ms)
      : limit_us_(time_out_ms.value_or(0) * kUsPerMs) {
    if (!schedule.time_out) return;
    // From the PTT on (the sequence's start), or without keying, from the first key-on; to the
    // PTT off, or the last key-off.
    int at_ms = 0;
    for (int i = 0; i <= schedule.last_tone; ++i) {
      const ScheduledSymbol& symbol = schedule.symbols[i];
      if (!symbol.tone) {
        at_ms += symbol.pause_ms;
        continue;
      }
      const ToneRecord& tone = *symbol.tone;
      if (i == schedule.first_tone && !schedule.keying) {
        from_ms_ = at_ms + writes_ms(tone.on, ToneRecord::kFirstKeyOn);
      }
      at_ms += writes_ms(tone.on) + tone.sound_ms + writes_ms(tone.off);
      if (i < schedule.last_tone) at_ms += tone.silence_ms;
    }
    to_ms_ = at_ms + (schedule.keying ? schedule.keying->tail_ms : 0);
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
    return deadline_us_ -
           (writes_ms(kToneShape.on, ToneRecord::kFirstKeyOn) + kKeyOffMs) * kUsPerMs;
  }

  // Whether what takes step_ms from at_ms on must not run: it would leave no time to key off
  // before the time-out, and the span would not have ended by then. A PTT off due tail ms on
  // must not run when the span would end after the time-out.
  bool cuts(int at_ms, int step_ms, bool unkey, std::int64_t now_us) const {
    if (!counting_ || (step_ms == 0 && !unkey)) return false;
    const int left_ms = at_ms < from_ms_ ? 0 : to_ms_ - at_ms;
    if (now_us + left_ms * kUsPerMs <= deadline_us_) return false;
    if (unkey) return true;
    return now_us + (step_ms + kKeyOffMs) * kUsPerMs > deadline_us_;
  }

 private:
  std::int64_t limit_us_;
  int from_ms_ = 0;
  int to_ms_ = 0;
  std::int64_t deadline_us_ = 0;
  bool counting_ = false;
};

enum class Keyed : std::uint8_t { kYes, kDropped, kTimedOut };

// Waits until the rig has confirmed the PTT on due at key_us, then until after_ms past that
// confirmation. kDropped when the rig refused it, or had not confirmed it kKeyConfirmLimitMs
// after its moment; kTimedOut, at the time-out, when the first tone could not start by
// latest_us: the transmitter has been keyed (or asked to be) all that while.
Keyed wait_until_keyed(PlayHost& host, Transmitter& transmitter, std::int64_t key_us, int after_ms,
                       std::optional<std::int64_t> latest_us, std::int64_t deadline_us) {
  TimeLine& time = host.line();
  // Whole milliseconds: the writes keep their places between the chip's samples.
  const auto wait_until = [&](std::int64_t until_us) {
    if (time.now_us() < until_us)
      host.delay(static_cast<std::uint16_t>((until_us - time.now_us() + 999) / 1000));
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
    host.delay(1);
  }
}

// Plays one schedule: the symbols, each tone until it is sent, and the end. Each step that takes
// time first asks the time-out guard; where it cuts, the sequence goes straight to its end.
class Player {
 public:
  Player(FmChip& chip, const PlaySchedule& schedule, Transmitter* transmitter,
         std::optional<int> time_out_ms)
      : chip_(chip),
        host_(chip.host),
        time_(host_.line()),
        tones_(chip.tones ? *chip.tones : own_tones_.emplace(time_)),
        schedule_(schedule),
        transmitter_(transmitter),
        guard_(schedule, time_out_ms) {}

  PlayOutcome play() {
    for (const ScheduledSymbol& symbol : schedule_.symbols) {
      outcome_.sequence += static_cast<char>(symbol.symbol);
    }
    host_.begin_echo();
    play_symbols();
    host_.end_echo();
    host_.delay(PlaySchedule::kEndMs);  // past any time-out's span
    // The next key is not read before the transmitter is off.
    if (schedule_.keying && time_.now_us() < unkey_at_us_) {
      host_.delay(static_cast<std::uint16_t>((unkey_at_us_ - time_.now_us() + 999) / 1000));
    }
    if (!outcome_.cut) outcome_ = PlayOutcome{};
    return outcome_;
  }

 private:
  enum class Step : std::uint8_t { kAccess, kWait, kUnkey };

  void play_symbols() {
    const std::optional<ScheduledKeying>& keying = schedule_.keying;
    if (keying) {
      const std::int64_t key_at_us = time_.now_us() + keying->key_at_ms * kUsPerMs;
      if (transmitter_) {
        key_at_us_ = key_at_us;
        transmitter_->switch_at(true, key_at_us_);
      }
      // The transmitter may key as soon as it is asked: the time-out counts from there.
      if (schedule_.time_out) guard_.start(key_at_us);
    }
    for (int i = 0; i < static_cast<int>(schedule_.symbols.size()); ++i) {
      const ScheduledSymbol& symbol = schedule_.symbols[i];
      if (keying && transmitter_ && i == schedule_.first_tone) {
        const Keyed keyed =
            wait_until_keyed(host_, *transmitter_, key_at_us_, keying->after_confirmation_ms,
                             guard_.latest_start_us(), guard_.deadline_us());
        if (keyed == Keyed::kDropped) {
          // A sequence dropped for want of the rig's PTT: nothing of it was sent, no time-out
          // to tell.
          transmitter_->key_dropped(key_at_us_);
          guard_.stop();
          return;
        }
        if (keyed == Keyed::kTimedOut) {
          // The rig confirmed too late for a tone within the time-out: nothing sent, off at it.
          outcome_.cut = true;
          guard_.stop();
          unkey_at_us_ = guard_.deadline_us();
          transmitter_->switch_at(false, unkey_at_us_);
          return;
        }
      }
      // A pause before is over: sent.
      if (sounding_ == 'P') outcome_.sent += 'P';
      sounding_ = symbol.symbol;
      host_.echo(symbol.symbol);
      if (symbol.tone ? !play_tone(*symbol.tone, i) : !wait(symbol.pause_ms)) return;
    }
  }

  // A tone that a stall broke off before a receiver must have taken it goes again, whole (its
  // echo stands), after its silence. False: cut.
  bool play_tone(const ToneRecord& tone, int index) {
    const int from_ms = at_ms_;
    const bool last = index == schedule_.last_tone;
    do {
      at_ms_ = from_ms;
      for (std::size_t k = 0; k < ToneRecord::kFirstKeyOn; ++k) {
        if (!write(tone.on[k])) return false;
      }
      in_tone_ = true;
      both_sound_ = false;
      tones_.begin_tone();
      // Without a transmitter the time-out counts the sound: from channel 0's first key-on.
      if (schedule_.time_out && !schedule_.keying && index == schedule_.first_tone) {
        guard_.start(time_.now_us() + (tone.key_on_ms() - (at_ms_ - from_ms)) * kUsPerMs);
      }
      for (std::size_t k = ToneRecord::kFirstKeyOn; k < tone.on.size(); ++k) {
        if (!write(tone.on[k])) return false;
      }
      both_sound_ = true;
      both_sound_us_ = time_.now_us();
      if (!wait(tone.sound_ms)) return false;
      for (const ToneWrite& w : tone.off) {
        if (!write(w)) return false;
      }
      // One that sounded long enough counts as sent.
      in_tone_ = false;
      const std::optional<std::int64_t> broke_off_us = tones_.end_tone(tone.silence_ms * kUsPerMs);
      const std::int64_t sounded_us = broke_off_us ? *broke_off_us - both_sound_us_ : 0;
      sent_ = !broke_off_us || sounded_us >= kReceiverTakesUs;
      // Sent again after a piece some receivers take: the far end may hear it twice.
      if (!sent_ && sounded_us >= kReceiverMayTakeUs) {
        tones_.note_repeat_risk({.symbol = static_cast<std::uint8_t>(sounding_),
                                 .cut_at_us = *broke_off_us,
                                 .sounded_us = sounded_us});
      }
      if (sent_ && sounding_ >= 0) outcome_.sent += static_cast<char>(sounding_);
      if (sent_) sounding_ = -1;
      if (last && schedule_.keying && !unkey()) return false;
      if (last && schedule_.time_out) guard_.stop();
      if (!wait(tone.silence_ms)) return false;
    } while (!sent_);
    return true;
  }

  // Told while the silence after the last tone runs: the worker unkeys on the moment. Where the
  // time-out would come first, the tail alone is shortened. False: cut.
  bool unkey() {
    if (guard_.cuts(at_ms_, 0, true, time_.now_us())) {
      if (!sent_) {
        cut(Step::kUnkey);
        return false;
      }
      outcome_.cut = true;
      guard_.stop();
      // Every symbol sent.
      if (sounding_ >= 0) outcome_.sent += static_cast<char>(sounding_);
      sounding_ = -1;
      unkey_at_us_ = guard_.deadline_us();
      if (transmitter_) transmitter_->switch_at(false, unkey_at_us_);
      return true;
    }
    if (sent_ && transmitter_) {
      unkey_at_us_ = time_.now_us() + schedule_.keying->tail_ms * kUsPerMs;
      transmitter_->switch_at(false, unkey_at_us_);
    }
    return true;
  }

  // False: cut.
  bool write(const ToneWrite& w) {
    if (w.wait_after) {
      if (cuts(Step::kAccess, w.ms())) return false;
      note_key(w);
      chip_.write_register(w.reg, w.value);
    } else {
      chip_.bus.out(chip_.ioadr, w.reg);
      if (cuts(Step::kWait, kAccessWaitMs)) return false;
      host_.delay(kAccessWaitMs);
      note_key(w);
      chip_.bus.out(chip_.datadr, w.value);
    }
    at_ms_ += w.ms();
    return true;
  }

  // False: cut.
  bool wait(int ms) {
    if (cuts(Step::kWait, ms)) return false;
    host_.delay(static_cast<std::uint16_t>(ms));
    at_ms_ += ms;
    return true;
  }

  // Channel 0's and channel 1's key-on values, for a key-off written by a cut.
  void note_key(const ToneWrite& w) {
    if (w.reg == Opl2::key_block_frequency(0)) keyed_on_[0] = w.value;
    if (w.reg == Opl2::key_block_frequency(1) && (w.value & Opl2::kKeyOn)) keyed_on_[1] = w.value;
  }

  // Whether the step of ms is where the time-out cuts the sequence; then cut.
  bool cuts(Step step, int ms) {
    if (!guard_.cuts(at_ms_, ms, false, time_.now_us())) return false;
    cut(step);
    return true;
  }

  // Cuts the sequence as late as it can be: both channels keyed off by the time-out, the PTT off
  // at it.
  void cut(Step step) {
    outcome_.cut = true;
    guard_.stop();
    const std::int64_t wait_us =
        guard_.deadline_us() - TimeOutGuard::kKeyOffMs * kUsPerMs - time_.now_us();
    if (step == Step::kWait && wait_us >= kUsPerMs) {
      host_.delay(static_cast<std::uint16_t>(wait_us / kUsPerMs));
    }
    // The pair sounds until channel 0's key-off reaches the data port.
    const std::int64_t silent_us = time_.now_us() + kAccessWaitMs * kUsPerMs;
    for (ToneWrite w : kToneShape.off) {
      const int channel = w.reg == Opl2::key_block_frequency(0) ? 0 : 1;
      w.value = keyed_on_[channel] & ~Opl2::kKeyOn;
      if (w.wait_after) {
        chip_.write_register(w.reg, w.value);
      } else {
        chip_.bus.out(chip_.ioadr, w.reg);
        host_.delay(kAccessWaitMs);
        chip_.bus.out(chip_.datadr, w.value);
      }
    }
    unkey_at_us_ = std::min(time_.now_us(), guard_.deadline_us());
    if (in_tone_) {
      outcome_.in_tone = true;
      // A tone cut after a receiver must have taken it went out.
      const std::optional<std::int64_t> broke_off_us = tones_.end_tone();
      if (both_sound_ && sounding_ >= 0 &&
          broke_off_us.value_or(silent_us) - both_sound_us_ >= kReceiverTakesUs) {
        outcome_.sent += static_cast<char>(sounding_);
      }
    }
    if (transmitter_) transmitter_->switch_at(false, unkey_at_us_);
  }

  FmChip& chip_;
  PlayHost& host_;
  TimeLine& time_;
  std::optional<ToneWatch> own_tones_;  // where the chip brings none
  ToneWatch& tones_;
  const PlaySchedule& schedule_;
  Transmitter* transmitter_;
  TimeOutGuard guard_;
  PlayOutcome outcome_;
  int at_ms_ = 0;      // where the sequence stands, in the schedule's own milliseconds
  int sounding_ = -1;  // the symbol echoed last, until it has been sent; -1: none
  std::uint8_t keyed_on_[2] = {0, 0};
  std::int64_t key_at_us_ = 0;
  std::int64_t unkey_at_us_ = 0;
  bool both_sound_ = false;  // the tone under way has both channels keyed on, from both_sound_us_
  std::int64_t both_sound_us_ = 0;
  bool sent_ = true;
  bool in_tone_ = false;
};

}  // namespace

PlayOutcome run_schedule(FmChip& chip, const PlaySchedule& schedule, Transmitter* transmitter,
                         std::optional<int> time_out_ms) {
  return Player(chip, schedule, transmitter, time_out_ms).play();
}

PlayOutcome tonausg(FmChip& chip, const ConfigTables& tables, std::uint8_t c, const PttKeying* ptt,
                    const PlayOptions& options) {
  const PlayTimings timings = play_timings(tables.tl, tables.tp, tables.zp, options.timing);
  const std::optional<PttTiming> ptt_timing =
      ptt ? std::optional(PttTiming{.lead_ms = ptt->lead_ms, .tail_ms = ptt->tail_ms})
          : std::nullopt;
  return run_schedule(
      chip,
      play_schedule(tables.t[c], timings, chip.table, ptt_timing, options.time_out_ms.has_value()),
      ptt ? &ptt->transmitter : nullptr, options.time_out_ms);
}

}  // namespace taston
