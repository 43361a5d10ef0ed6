#include "audio/opl_core.h"

extern "C" {
#include <adplug/nukedopl.h>
}

#include "time/sample_time.h"

namespace taston {

struct OplCore::Chip {
  opl3_chip state{};
};

namespace {

// The chip's state holds pointers into itself (slots to their channel and modulator input,
// channels to their slots and outputs); a copy's must point into the copy.
template <typename T>
void point_into(T*& pointer, const opl3_chip& from, opl3_chip& to) {
  const auto* first = reinterpret_cast<const unsigned char*>(&from);
  const auto* at = reinterpret_cast<const unsigned char*>(pointer);
  if (pointer == nullptr || at < first || at >= first + sizeof(opl3_chip)) return;
  pointer = reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(&to) + (at - first));
}

}  // namespace

OplCore::OplCore() : chip_(std::make_unique<Chip>()) { reset(); }

OplCore::OplCore(const OplCore& other) : chip_(std::make_unique<Chip>(*other.chip_)) {
  const opl3_chip& from = other.chip_->state;
  opl3_chip& to = chip_->state;
  for (opl3_slot& slot : to.slot) {
    point_into(slot.channel, from, to);
    point_into(slot.chip, from, to);
    point_into(slot.mod, from, to);
    point_into(slot.trem, from, to);
  }
  for (opl3_channel& channel : to.channel) {
    for (opl3_slot*& slot : channel.slots) point_into(slot, from, to);
    point_into(channel.pair, from, to);
    point_into(channel.chip, from, to);
    for (Bit16s*& out : channel.out) point_into(out, from, to);
  }
}

OplCore::~OplCore() = default;

void OplCore::reset() { OPL3_Reset(&chip_->state, kChipRateHz); }

void OplCore::write(std::uint8_t reg, std::uint8_t value) {
  OPL3_WriteReg(&chip_->state, reg, value);
}

void OplCore::generate(std::int16_t* mono, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // In OPL2 mode both outputs carry the same signal, the right one a sample later; the left
    // one follows the registers without delay.
    Bit16s stereo[2];
    OPL3_Generate(&chip_->state, stereo);
    mono[i] = stereo[0];
  }
}

}  // namespace taston
