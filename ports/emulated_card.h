#pragma once

#include <cstdint>
#include <optional>

#include "chip/ports.h"
#include "ports/opl_timers.h"
#include "ports/port_bus.h"
#include "ports/register_sink.h"
#include "time/time_line.h"

namespace taston {

// An OPL2 card on the port bus: the AdLib pair 388h/389h and, on a Sound Blaster, its own base
// pair as well, both reaching the one chip. The index port latches a register number and reads
// back the status byte; a data port write goes to the timers and, stamped with the time line, to
// the sound. Every other port ignores writes and reads the open bus.
class EmulatedCard final : public PortBus {
 public:
  // extra_base: the index port of a second pair (a BLASTER address), if any.
  EmulatedCard(const TimeLine& line, RegisterSink& sink, std::optional<std::uint16_t> extra_base);

  void out(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t in(std::uint16_t port) override;

 private:
  bool is_index_port(std::uint16_t port) const;
  bool is_data_port(std::uint16_t port) const;

  const TimeLine& line_;
  RegisterSink& sink_;
  std::optional<std::uint16_t> extra_base_;
  std::uint8_t latched_register_ = 0;
  OplTimers timers_;
};

}  // namespace taston
