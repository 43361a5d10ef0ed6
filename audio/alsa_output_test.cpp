#include "audio/alsa_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace taston {
namespace {

using namespace std::chrono_literals;

// Counts the samples it is asked for.
class CountingSource final : public SampleSource {
 public:
  void fill(std::int16_t* samples, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) samples[i] = 0;
    asked_.fetch_add(count, std::memory_order_relaxed);
    if (count != AlsaOutput::kBlockSamples) odd_blocks_.fetch_add(1, std::memory_order_relaxed);
  }
  std::size_t asked() const { return asked_.load(std::memory_order_relaxed); }
  int odd_blocks() const { return odd_blocks_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::size_t> asked_{0};
  std::atomic<int> odd_blocks_{0};
};

// Whether the source is asked for more than it was within 2 s.
bool asked_beyond(const CountingSource& source, std::size_t asked) {
  const auto until = std::chrono::steady_clock::now() + 2s;
  while (source.asked() <= asked) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// ALSA reads a configuration of the test's own that defines only its null PCM: the machine's is
// not the test's to rely on (under an emulator its plugins are another architecture's, and the
// name is not found).
class OwnAlsaConfiguration {
 public:
  OwnAlsaConfiguration()
      : path_(std::filesystem::temp_directory_path() /
              ("taston-alsa-" + std::to_string(::getpid()) + ".conf")) {
    std::FILE* file = std::fopen(path_.c_str(), "w");
    if (file != nullptr) {
      std::fputs("pcm.null { type null }\n", file);
      std::fclose(file);
    }
    ::setenv("ALSA_CONFIG_PATH", path_.c_str(), 1);
  }
  ~OwnAlsaConfiguration() {
    ::unsetenv("ALSA_CONFIG_PATH");
    std::filesystem::remove(path_);
  }
  OwnAlsaConfiguration(const OwnAlsaConfiguration&) = delete;
  OwnAlsaConfiguration& operator=(const OwnAlsaConfiguration&) = delete;

 private:
  std::filesystem::path path_;
};

// ALSA's null PCM takes whatever it is given at once: the device's thread, its hold, resume and
// close run on the real library, without a card.
TEST(AlsaDevice, AsksForBlocksOnItsThreadNothingWhileHeldAndNothingAfterItsClose) {
  const OwnAlsaConfiguration configuration;
  CountingSource source;
  DeviceOpenFailure failure{};
  std::string error;
  std::unique_ptr<AlsaOutput> device = AlsaOutput::open(source, "null", failure, error);
  ASSERT_NE(device, nullptr) << error;
  EXPECT_EQ(device->server(), "the ALSA device null");
  EXPECT_EQ(device->start_fill_samples(), AlsaOutput::kBlockSamples * AlsaOutput::kBufferBlocks);
  EXPECT_GT(device->server_holds_us(), 15000);
  EXPECT_TRUE(asked_beyond(source, 0));

  device->hold();
  const std::size_t held_at = source.asked();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(source.asked(), held_at) << "asked while held";

  EXPECT_EQ(device->resume(), BoundedCallEnd::kReturned);
  EXPECT_TRUE(asked_beyond(source, held_at));
  EXPECT_FALSE(device->lost());

  EXPECT_EQ(device->close(), BoundedCallEnd::kReturned);
  const std::size_t closed_at = source.asked();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(source.asked(), closed_at) << "asked after the close";
  EXPECT_EQ(device->close(), BoundedCallEnd::kReturned);  // idempotent
  EXPECT_EQ(source.odd_blocks(), 0);
}

TEST(AlsaDevice, ANameAlsaDoesNotKnowIsSaidInTheProgramsWordsAlone) {
  CountingSource source;
  DeviceOpenFailure failure{};
  std::string error;
  testing::internal::CaptureStderr();
  EXPECT_EQ(AlsaOutput::open(source, "no_such_pcm", failure, error), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(failure, DeviceOpenFailure::kUnknownName);
  EXPECT_NE(error.find("no sound device named \"no_such_pcm\""), std::string::npos) << error;
  EXPECT_EQ(source.asked(), 0U);
}

}  // namespace
}  // namespace taston
