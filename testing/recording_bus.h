#pragma once

#include <cstdint>
#include <vector>

#include "ports/port_bus.h"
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
