#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "opl2/operator.h"
#include "opl2/silence_plan.h"
#include "opl2/tables.h"

namespace taston::opl2 {

// The OPL2 (YM3812) as the program's sound comes from it: one mono sample per chip sample,
// the same samples as Nuked OPL3 1.7.4 gives in its OPL2 mode (its left output) for any
// sequence of writes to registers 00h-FFh. A write takes effect at the next sample generated.
//
// By stage, as the chip computes them: the registers decoded (opl2/register_writes.cpp), the
// envelope (opl2/envelope.h), phase and wave (opl2/phase_wave.h), the mix (opl2/mix.h), silence
// in closed form (opl2/silence_plan.h). The fast path (opl2/chip.cpp) computes only what sounds:
// a sample costs the operators whose envelope runs; an operator whose envelope is off gives only
// its waveform's sign bit, computed only where that bit can change; the shared counters
// (envelope timer, tremolo, vibrato, noise) move in closed form. The reference path
// (opl2/reference.cpp) computes every operator every sample, as the chip does; rhythm mode takes
// it, and the tests hold the fast path to it.
// The timers and the status byte are not here (registers 02h-04h change no sample).
class Chip {
 public:
  Chip() { reset(); }

  // Power-on: every register 0, every envelope off.
  void reset();
  void write(std::uint8_t reg, std::uint8_t value);
  void generate(std::int16_t* mono, std::size_t count);
  // The same samples, every operator computed every sample: the chip as it is, for reading and
  // for holding the fast path to it.
  void generate_reference(std::int16_t* mono, std::size_t count);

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
  // Register decoding.
  void write_operator(int op, std::uint8_t group, std::uint8_t value);
  void write_frequency(int channel, std::uint16_t f_number, std::uint8_t block);
  void write_rhythm(std::uint8_t value);
  void set_up_connection(int channel);
  std::uint8_t key_scale_of(const Operator& op) const { return channels_[op.channel].key_scale; }

  // Rhythm mode off: up to count samples within one step of tremolo and vibrato (or all of
  // them when nothing sounds); returns how many it made.
  std::size_t run_stretch(std::int16_t* mono, std::size_t count);
  // One sample, every operator computed.
  std::int16_t reference_sample();
  void advance_counters(std::uint64_t samples);
  std::uint32_t noise_now();

  const Tables& tables_ = opl2::tables();
  std::array<Operator, kOperators> ops_;
  std::array<Channel, kChannels> channels_;
  std::uint16_t timer_ = 0;  // the envelope timer, one step a sample
  std::uint8_t tremolo_position_ = 0;
  std::uint8_t tremolo_ = 0;        // the value this sample's envelopes add
  std::uint8_t tremolo_shift_ = 4;  // BD's tremolo depth: 4.8 dB (2) or 1 dB (4)
  std::uint8_t vibrato_position_ = 0;
  std::uint8_t vibrato_shift_ = 1;  // BD's vibrato depth: 14 cents (0) or 7 (1)
  std::uint8_t note_select_ = 0;
  std::uint8_t rhythm_ = 0;
  std::uint32_t noise_ = 0x306600;
  std::uint64_t noise_steps_pending_ = 0;
  std::uint64_t silent_samples_ = 0;
  SilencePlan silence_plan_;
};

}  // namespace taston::opl2
