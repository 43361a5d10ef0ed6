#include "audio/recording_tap.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "testing/sample_buffer.h"

namespace taston {
namespace {
using namespace taston::test;

// Blocks handed over on another thread reach the sink complete and in order by the time close
// returns.
TEST(RecordingTap, DeliversEverySampleInOrder) {
  SampleBuffer sink;
  RecordingTap tap(sink);
  std::thread device([&tap] {
    std::vector<std::int16_t> block(100);
    for (int b = 0; b < 300; ++b) {
      for (int i = 0; i < 100; ++i) block[i] = static_cast<std::int16_t>(b * 100 + i);
      tap.write_samples(block.data(), block.size());
    }
  });
  device.join();
  tap.close();
  ASSERT_EQ(sink.samples().size(), 30000u);
  for (std::size_t i = 0; i < sink.samples().size(); ++i) {
    ASSERT_EQ(sink.samples()[i], static_cast<std::int16_t>(i)) << i;
  }

  const std::int16_t more[] = {1, 2, 3};
  tap.write_samples(more, 3);  // after close, straight through
  EXPECT_EQ(sink.samples().size(), 30003u);
}

}  // namespace
}  // namespace taston
