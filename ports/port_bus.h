#pragma once

#include <cstdint>

#include "chip/ports.h"

namespace taston {

// Byte-wide I/O port output and input, the PC's `out` and `in`. Every chip register write and
// status read goes through here; the emulated card, an empty slot and the real ports are its
// implementations.
class PortBus {
 public:
  virtual ~PortBus() = default;
  virtual void out(std::uint16_t port, std::uint8_t value) = 0;
  virtual std::uint8_t in(std::uint16_t port) = 0;
};

// No card: writes vanish, reads see the open bus.
class EmptyBus final : public PortBus {
 public:
  void out(std::uint16_t, std::uint8_t) override {}
  std::uint8_t in(std::uint16_t) override { return ChipPorts::kOpenBus; }
};

}  // namespace taston
