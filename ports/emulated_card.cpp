/*
 * Turns port accesses into register writes and status reads. An index port write only changes the
 * latch, which both port pairs share. A data port write passes on the latched number with its
 * value and keeps the latch, so repeated data writes reach the same register.
 */
#include "ports/emulated_card.h"

namespace taston {

EmulatedCard::EmulatedCard(const TimeLine& line, RegisterSink& sink,
                           std::optional<std::uint16_t> extra_base)
    : line_(line), sink_(sink), extra_base_(extra_base) {}

bool EmulatedCard::is_index_port(std::uint16_t port) const {
  return port == ChipPorts::kAdlibIndex || (extra_base_ && port == *extra_base_);
}

bool EmulatedCard::is_data_port(std::uint16_t port) const {
  return port == ChipPorts::data_port(ChipPorts::kAdlibIndex) ||
         (extra_base_ && port == ChipPorts::data_port(*extra_base_));
}

void EmulatedCard::out(std::uint16_t port, std::uint8_t value) {
  if (is_index_port(port)) {
    latched_register_ = value;
  } else if (is_data_port(port)) {
    // One reading serves both calls, so the timers and the sink see the same instant.
    const std::int64_t now_us = line_.now_us();
    timers_.write(now_us, latched_register_, value);
    sink_.write_register(now_us, latched_register_, value);
  }
}

std::uint8_t EmulatedCard::in(std::uint16_t port) {
  if (is_index_port(port)) return timers_.status(line_.now_us());
  return ChipPorts::kOpenBus;
}

}  // namespace taston
