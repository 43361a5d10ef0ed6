/*
 * Passes port accesses to the machine's own ports once the kernel has granted them. open() checks
 * the requested pair, picks the permission call, asks for both ranges and only then builds a bus;
 * out() and in() still filter each port through addressable(). Where port I/O is not compiled in,
 * writes do nothing and reads return the open bus value.
 */
#include "ports/hardware_bus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "chip/ports.h"

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#define TASTON_HAS_PORT_IO 1
#include <sys/io.h>
#else
#define TASTON_HAS_PORT_IO 0
#endif

namespace taston {

namespace {

constexpr std::uint16_t kAdlibFirst = ChipPorts::kAdlibIndex;
constexpr std::uint16_t kAdlibLast = ChipPorts::data_port(ChipPorts::kAdlibIndex);
constexpr std::uint16_t kBlasterFirst = ChipPorts::kFirstCard, kBlasterLast = ChipPorts::kLastCard;

#if TASTON_HAS_PORT_IO
// ioperm() reports failure as -1 with the reason in errno; this returns the reason itself.
int system_permission(unsigned long first, unsigned long count, int on) {
  return ioperm(first, count, on) == 0 ? 0 : errno;
}
#endif

std::string hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%Xh", value);
  return text;
}

}  // namespace

bool HardwareBus::addressable(std::uint16_t port) {
  return (port >= kAdlibFirst && port <= kAdlibLast) ||
         (port >= kBlasterFirst && port <= kBlasterLast);
}

std::unique_ptr<HardwareBus> HardwareBus::open(std::optional<std::uint16_t> blaster_port,
                                               std::string& error, PortPermission permission) {
  // Both ports of the pair must be addressable: 28Fh lies inside its range, but its data port 290h
  // does not, so it is refused.
  if (blaster_port &&
      !(addressable(*blaster_port) && addressable(static_cast<std::uint16_t>(*blaster_port + 1)))) {
    error = "BLASTER names port " + hex(*blaster_port) +
            ", outside the ports a sound card's chip can use (" + hex(kBlasterFirst) + "-" +
            hex(kBlasterLast) + ", " + hex(kAdlibFirst) + "-" + hex(kAdlibLast) +
            "); refusing direct port access there";
    return nullptr;
  }
#if TASTON_HAS_PORT_IO
  // A permission function given by the caller takes precedence; without one, a build that lacks
  // port I/O leaves this null and stops below.
  if (permission == nullptr) permission = system_permission;
#endif
  if (permission == nullptr) {
    error = "direct port access needs Linux on an x86 PC";
    return nullptr;
  }
  const struct {
    std::uint16_t first, last;
  } ranges[] = {{kAdlibFirst, kAdlibLast}, {kBlasterFirst, kBlasterLast}};
  for (const auto& range : ranges) {
    // The bounds are inclusive, hence the + 1: 388h-389h asks for 2 ports and 200h-28Fh for 90h.
    if (const int failure = permission(range.first, range.last - range.first + 1u, 1)) {
      error = "no access to I/O ports " + hex(range.first) + "-" + hex(range.last) + " (" +
              std::strerror(failure) + "); " +
              (failure == EPERM ? "direct port access needs root (CAP_SYS_RAWIO)"
                                : "this system does not allow direct port access");
      return nullptr;
    }
  }
  return std::unique_ptr<HardwareBus>(new HardwareBus());
}

void HardwareBus::out(std::uint16_t port, std::uint8_t value) {
#if TASTON_HAS_PORT_IO
  if (addressable(port)) outb(value, port);
#else
  (void)port;
  (void)value;
#endif
}

std::uint8_t HardwareBus::in(std::uint16_t port) {
#if TASTON_HAS_PORT_IO
  if (addressable(port)) return inb(port);
#else
  (void)port;
#endif
  return ChipPorts::kOpenBus;
}

}  // namespace taston
