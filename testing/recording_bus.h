#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ports/port_bus.h"
#include "ports/register_sink.h"
#include "time/time_line.h"

namespace taston::test {

// One port operation as the program made it, with its time on the time line.
struct PortOp {
  bool is_read;
  std::uint16_t port;
  std::uint8_t value;
  std::int64_t time_us;
  bool operator==(const PortOp&) const = default;
};

// The register writes in a trace: each index write followed by a write to the data port beside
// it, stamped with the data write's time (the chip takes the value then).
inline std::vector<TimedWrite> register_writes(std::span<const PortOp> ops) {
  std::vector<TimedWrite> writes;
  for (std::size_t i = 1; i < ops.size(); ++i) {
    const PortOp& index = ops[i - 1];
    const PortOp& data = ops[i];
    if (!index.is_read && !data.is_read && data.port == index.port + 1) {
      writes.push_back({data.time_us, index.value, data.value});
    }
  }
  return writes;
}

// The register and value of each write, without the times.
inline std::vector<RegisterValue> registers_and_values(std::span<const TimedWrite> writes) {
  std::vector<RegisterValue> pairs;
  for (const TimedWrite& w : writes) pairs.push_back({w.reg, w.value});
  return pairs;
}

// The trace after its last read (all of it without one): what follows the card probe.
inline std::span<const PortOp> after_last_read(std::span<const PortOp> ops) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].is_read) from = i + 1;
  }
  return ops.subspan(from);
}

// Passes every operation on to an inner bus and keeps a trace of them.
class RecordingBus final : public PortBus {
 public:
  RecordingBus(PortBus& inner, const TimeLine& time) : inner_(inner), time_(time) {}
  void out(std::uint16_t port, std::uint8_t value) override {
    ops.push_back({false, port, value, time_.now_us()});
    inner_.out(port, value);
  }
  std::uint8_t in(std::uint16_t port) override {
    const std::uint8_t value = inner_.in(port);
    ops.push_back({true, port, value, time_.now_us()});
    return value;
  }
  std::vector<TimedWrite> register_writes() const { return test::register_writes(ops); }
  std::vector<PortOp> writes() const {
    std::vector<PortOp> result;
    for (const PortOp& op : ops)
      if (!op.is_read) result.push_back(op);
    return result;
  }

  std::vector<PortOp> ops;

 private:
  PortBus& inner_;
  const TimeLine& time_;
};

}  // namespace taston::test
