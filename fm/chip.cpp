/*
 * Writes the chip's registers through its index and data ports, spending a wait on the host after
 * each port access.
 */
#include "fm/chip.h"

#include "chip/registers.h"

namespace taston {

void FmChip::write_register(std::uint8_t reg, std::uint8_t value) {
  bus.out(ioadr, reg);
  host.delay(kAccessWaitMs);
  bus.out(datadr, value);
  host.delay(kAccessWaitMs);
}

void tonaus(FmChip& chip) {
  chip.write_register(Opl2::key_block_frequency(0), 0x00);
  chip.write_register(Opl2::key_block_frequency(1), 0x00);
}

}  // namespace taston
