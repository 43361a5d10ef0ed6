#include "audio/opl_core.h"

extern "C" {
#include <adplug/nukedopl.h>
}

namespace taston {

struct OplCore::Chip {
  opl3_chip state{};
};

OplCore::OplCore() : chip_(std::make_unique<Chip>()) { reset(); }

OplCore::~OplCore() = default;

void OplCore::reset() { OPL3_Reset(&chip_->state, kRateHz); }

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
