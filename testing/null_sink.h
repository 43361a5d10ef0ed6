#pragma once

#include "ports/register_sink.h"

namespace taston::test {

// A card whose sound goes nowhere: for tests that only need the card's ports and timers.
class NullSink final : public RegisterSink {
 public:
  void write_register(std::int64_t, std::uint8_t, std::uint8_t) override {}
};

}  // namespace taston::test
