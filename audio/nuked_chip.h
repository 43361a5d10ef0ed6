#pragma once

// The Nuked OPL3 chip structure, for audio's implementation files only (no public header
// includes this). The silent skip reads and advances fields of the structure from outside the
// library, so the layout it was checked against is pinned here: another library version with a
// different layout fails to compile instead of producing wrong samples.

#include <cstddef>
#include <cstdint>

extern "C" {
#include <adplug/nukedopl.h>
}

namespace taston::nuked {

static_assert(sizeof(opl3_chip) == 20776 && sizeof(opl3_slot) == 80 && sizeof(opl3_channel) == 80 &&
              sizeof(opl3_writebuf) == 16);
static_assert(offsetof(opl3_chip, slot) == 1440 && offsetof(opl3_chip, timer) == 4320 &&
              offsetof(opl3_chip, newm) == 4322 && offsetof(opl3_chip, rhy) == 4324 &&
              offsetof(opl3_chip, vibpos) == 4325 && offsetof(opl3_chip, vibshift) == 4326 &&
              offsetof(opl3_chip, tremolo) == 4327 && offsetof(opl3_chip, tremolopos) == 4328 &&
              offsetof(opl3_chip, tremoloshift) == 4329 && offsetof(opl3_chip, noise) == 4332 &&
              offsetof(opl3_chip, zeromod) == 4336 && offsetof(opl3_chip, mixbuff) == 4340 &&
              offsetof(opl3_chip, writebuf_samplecnt) == 4368 &&
              offsetof(opl3_chip, writebuf_cur) == 4376 && offsetof(opl3_chip, writebuf) == 4392);
static_assert(offsetof(opl3_slot, channel) == 0 && offsetof(opl3_slot, chip) == 8 &&
              offsetof(opl3_slot, out) == 16 && offsetof(opl3_slot, fbmod) == 18 &&
              offsetof(opl3_slot, mod) == 24 && offsetof(opl3_slot, prout) == 32 &&
              offsetof(opl3_slot, eg_rout) == 34 && offsetof(opl3_slot, eg_gen) == 39 &&
              offsetof(opl3_slot, trem) == 48 && offsetof(opl3_slot, reg_vib) == 56 &&
              offsetof(opl3_slot, reg_mult) == 59 && offsetof(opl3_slot, reg_wf) == 66 &&
              offsetof(opl3_slot, pg_phase) == 68);
static_assert(offsetof(opl3_channel, slots) == 0 && offsetof(opl3_channel, pair) == 16 &&
              offsetof(opl3_channel, chip) == 24 && offsetof(opl3_channel, out) == 32 &&
              offsetof(opl3_channel, f_num) == 66 && offsetof(opl3_channel, block) == 68 &&
              offsetof(opl3_channel, fb) == 69 && offsetof(opl3_channel, cha) == 74);
static_assert(offsetof(opl3_writebuf, reg) == 8);

inline constexpr int kSlots = 36;
inline constexpr int kChannels = 18;

// count samples of the library's own synthesis. In OPL2 mode both outputs carry the same signal,
// the right one a sample later; the left one follows the registers without delay.
inline void generate(opl3_chip& chip, std::int16_t* mono, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    Bit16s stereo[2];
    OPL3_Generate(&chip, stereo);
    mono[i] = stereo[0];
  }
}

}  // namespace taston::nuked
