#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "opl2/tables.h"

namespace taston::opl2 {

// The OPL2 (YM3812) as the program's sound comes from it: one mono sample per chip sample,
// the same samples as Nuked OPL3 1.7.4 gives in its OPL2 mode (its left output) for any
// sequence of writes to registers 00h-FFh. A write takes effect at the next sample generated.
//
// Only what sounds is computed: a sample costs the operator slots whose envelope runs; a slot
// whose envelope is off gives only its waveform's sign bit, computed only where that bit can
// change; the shared counters (envelope timer, tremolo, vibrato, noise) move in closed form.
// The timers and the status byte are not here (registers 02h-04h change no sample).
class Chip {
 public:
  static constexpr int kSlots = 18;
  static constexpr int kChannels = 9;

  Chip() { reset(); }

  // Power-on: every register 0, every envelope off.
  void reset();
  void write(std::uint8_t reg, std::uint8_t value);
  void generate(std::int16_t* mono, std::size_t count);

  // Every envelope off and rhythm mode off: nothing but the sign bits until a key-on.
  bool silent() const;
  // How many of the samples generated so far came from the closed form of silence.
  std::uint64_t silent_samples() const { return silent_samples_; }

  // The shared counters, as the chip holds them between samples.
  struct Counters {
    std::uint16_t timer;
    std::uint8_t tremolo_position;
    std::uint8_t vibrato_position;
    std::uint32_t noise;
    bool operator==(const Counters&) const = default;
  };
  Counters counters() const;

 private:
  enum Envelope : std::uint8_t { kOff, kAttack, kDecay, kSustain, kRelease };
  // Where a slot's phase modulation comes from.
  static constexpr std::int8_t kNoModulation = -1;
  static constexpr std::int8_t kFeedback = -2;

  struct Slot {
    // Registers.
    bool tremolo = false;
    bool vibrato = false;
    bool sustained = false;  // envelope type: hold at the sustain level
    bool key_scale_rate = false;
    std::uint8_t multiple = 0;
    std::uint8_t key_scale_level = 0;
    std::uint8_t total_level = 0;
    std::uint8_t attack = 0;
    std::uint8_t decay = 0;
    std::uint8_t sustain_level = 0;  // 0-15, 15 read as 31
    std::uint8_t release = 0;
    std::uint8_t waveform = 0;
    // Envelope.
    Envelope envelope = kOff;
    std::uint8_t rate = 0;
    std::uint8_t key = 0;  // bit 0: the channel's key, bit 1: the rhythm's
    std::uint8_t ksl_attenuation = 0;
    std::int16_t level = 0x1ff;  // attenuation, 0 (loudest) to 1FFh
    // Phase and output.
    std::uint32_t phase = 0;
    std::int16_t out = 0;
    std::int16_t previous_out = 0;
    std::int8_t modulation = kNoModulation;
    std::uint8_t channel = 0;
  };

  struct Channel {
    std::uint16_t f_number = 0;
    std::uint8_t block = 0;
    std::uint8_t feedback = 0;
    std::uint8_t connection = 0;  // 0: FM, 1: additive
    std::uint8_t key_scale = 0;   // block and the note select bit
  };

  void write_slot(int slot, std::uint8_t reg_high, std::uint8_t value);
  void write_frequency(int channel, std::uint16_t f_number, std::uint8_t block);
  void write_rhythm(std::uint8_t value);
  void set_up_connection(int channel);
  void key_on(Slot& slot, std::uint8_t type);
  void key_off(Slot& slot, std::uint8_t type);
  void update_rate(Slot& slot);
  void update_ksl(Slot& slot);

  std::uint32_t phase_increment(const Slot& slot) const;
  // Total level, key scale level and tremolo: what the envelope adds to its own attenuation.
  int attenuation(const Slot& slot) const;
  // The envelope's attenuation for this sample, then its step to the next.
  int envelope_step(Slot& slot, unsigned timer, int attenuation);
  std::int16_t wave(const Slot& slot, unsigned phase, int eg_out) const;
  // How many outputs of the mono mix a slot feeds now.
  int mix_weight(int slot) const;

  // Rhythm mode off: up to count samples within one step of tremolo and vibrato (or all of
  // them when nothing sounds); returns how many it made.
  std::size_t run_stretch(std::int16_t* mono, std::size_t count);
  struct Step;
  // Silence (every envelope off) as the flips of the moving slots' sign bits: planned once from
  // a stretch's steps, kept until the next write or vibrato step.
  struct Mover {
    std::uint8_t slot;
    std::int8_t from;  // the mover modulating it, or -1
    std::int8_t fixed_modulation;
    std::int8_t weight;
    std::uint32_t increment;
  };
  struct SilentPlan {
    bool valid = false;
    bool uses_vibrato = false;
    std::uint8_t vibrato_position = 0;
    int fixed_mix = 0;
    int movers = 0;
    std::array<Mover, kSlots> mover;
    int standing = 0;  // the other slots: their phase moves, their output stays
    std::array<std::uint8_t, kSlots> standing_slot;
    std::array<std::uint32_t, kSlots> standing_increment;
  };
  // Plans the silence from a stretch's steps; false where the flips do not give it: feedback,
  // which turns the sign back into the phase; a moving slot after the mix, which the mix takes
  // a sample late; a phase step of a quarter period or more.
  bool plan_silence(const Step* steps, int count, int fixed_mix,
                    const std::array<std::uint32_t, kSlots>& increments);
  // length samples of the planned silence; the standing slots' state too unless the stretch
  // that planned it sees to them.
  void run_silence(std::int16_t* mono, std::size_t length, bool standing_done);
  // One sample in rhythm mode, everything computed.
  std::int16_t rhythm_sample();
  void advance_counters(std::uint64_t samples);
  std::uint32_t noise_now();

  const Tables& tables_ = opl2::tables();
  std::array<Slot, kSlots> slots_;
  std::array<Channel, kChannels> channels_;
  std::uint16_t timer_ = 0;
  std::uint8_t tremolo_position_ = 0;
  std::uint8_t tremolo_ = 0;  // the value this sample's envelopes add
  std::uint8_t tremolo_shift_ = 4;
  std::uint8_t vibrato_position_ = 0;
  std::uint8_t vibrato_shift_ = 1;
  std::uint8_t note_select_ = 0;
  std::uint8_t rhythm_ = 0;
  std::uint32_t noise_ = 0x306600;
  std::uint64_t noise_steps_pending_ = 0;
  std::uint64_t silent_samples_ = 0;
  SilentPlan silent_plan_;
};

}  // namespace taston::opl2
