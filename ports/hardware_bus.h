#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ports/port_bus.h"

namespace taston {

// The PC's own I/O ports, for a machine that still carries the chip (Linux on x86, as root).
// Access is asked only for the ports the program can address: 388h-389h and 200h-28Fh; any
// other port is left alone (writes dropped, reads FFh), since a wrong `out` can hang a machine.
class HardwareBus final : public PortBus {
 public:
  // Asks the kernel for one range of ports; returns 0 or an errno value. ioperm() on x86.
  using PortPermission = int (*)(unsigned long first, unsigned long count, int on);

  // Null, with the reason in error, when direct port access is not possible here, or when the
  // BLASTER port (if any) lies outside the ports above.
  static std::unique_ptr<HardwareBus> open(std::optional<std::uint16_t> blaster_port,
                                           std::string& error, PortPermission permission = nullptr);

  static bool addressable(std::uint16_t port);

  void out(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t in(std::uint16_t port) override;

 private:
  HardwareBus() = default;
};

}  // namespace taston
