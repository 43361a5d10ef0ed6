/*
 * Checks which drivers are tried, how a device is opened by name and how a failed open is
 * reported. The fallback order is tested as a plain function of lists; the other tests go through
 * SDL itself, steered by SDL_AUDIODRIVER. That variable belongs to the whole process, so the
 * fixture keeps its value before a test and restores it afterwards. The opens made here pass no
 * fill callback and the device is not started, so no samples are needed.
 */
#include "audio/sdl_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio/sound_devices.h"
#include "audio/sound_output.h"
#include "testing/virtual_clock.h"
#include "time/clock.h"
#include "time/sample_time.h"
#include "time/time_line.h"

namespace taston {
namespace {

using namespace taston::test;

// The name SDL's dummy driver gives its one device.
constexpr const char* kDummyDevice = "System audio output device";

TEST(SdlFallbackOrder, PipeWireThenPulseAudioThenAlsaThenTheRestNeverTheSilentOnes) {
  const std::vector<std::string> sdl_2_26 = {"pulseaudio", "alsa", "sndio", "pipewire",
                                             "dsp",        "disk", "dummy"};
  struct Case {
    std::vector<std::string> built;
    std::string defaulted;
    std::vector<std::string> order;
  };
  // With "alsa" as the default, pipewire comes first although it is fourth in the list, pulseaudio
  // follows, and alsa is left out. sndio and dsp keep their order from the list, while disk and
  // dummy are dropped. A list of those two alone gives an empty order.
  const Case cases[] = {
      {sdl_2_26, "alsa", {"pipewire", "pulseaudio", "sndio", "dsp"}},
      {sdl_2_26, "", {"pipewire", "pulseaudio", "alsa", "sndio", "dsp"}},
      {sdl_2_26, "pulseaudio", {"pipewire", "alsa", "sndio", "dsp"}},
      {{"alsa", "jack", "dummy"}, "", {"alsa", "jack"}},
      {{"dummy", "disk"}, "dummy", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sdl_fallback_order(c.built, c.defaulted), c.order) << "default " << c.defaulted;
  }
}

// SDL reads the variable when its audio starts, so each test sets its own.
class SdlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied, because a later setenv may invalidate the pointer getenv returned.
    if (const char* value = std::getenv("SDL_AUDIODRIVER")) saved_ = value;
  }
  void TearDown() override {
    // Empty when SetUp found no variable: it is then removed, since one set to "" is not the same
    // as none.
    if (saved_.empty()) {
      unsetenv("SDL_AUDIODRIVER");
    } else {
      setenv("SDL_AUDIODRIVER", saved_.c_str(), 1);
    }
  }
  // Records in tried, when given, the drivers in the order the open reports them. The vector is
  // reached by pointer and must outlive the call.
  static SdlDevice open_named(const std::string& name, std::vector<std::string>* tried = nullptr) {
    return open_sdl_device({.name = name,
                            .rate_hz = kChipRateHz,
                            .block_samples = 256,
                            .pipewire_block_samples = 0,
                            .fill = nullptr,
                            .userdata = nullptr},
                           [tried](const std::string& driver) {
                             if (tried != nullptr) tried->push_back(driver);
                           });
  }

 private:
  std::string saved_;
};

TEST_F(SdlDeviceTest, OpensADeviceByTheNameItsDriverLists) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const SoundDevices listed = list_sound_devices();
  EXPECT_EQ(listed.driver, "dummy") << listed.error;
  EXPECT_EQ(listed.names, std::vector<std::string>{kDummyDevice});

  const SdlDevice device = open_named(kDummyDevice);
  // ASSERT leaves the test here on failure, so an id of 0 never reaches the close.
  ASSERT_NE(device.id, 0u) << device.error;
  EXPECT_EQ(device.driver, "dummy");
  close_sdl_device(device.id);
}

TEST_F(SdlDeviceTest, UnknownNameIsToldAsSuch) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const SdlDevice device = open_named("Lautsprecher 7");
  EXPECT_EQ(device.id, 0u);
  EXPECT_TRUE(device.unknown_name);
  EXPECT_NE(device.error.find("\"Lautsprecher 7\""), std::string::npos) << device.error;

  // The same name through SoundOutput: an unknown name makes its open fail, where a missing device
  // would let it go on without one. The text arrives unchanged because SdlOutput::open adds its
  // "no sound: " prefix for kNoDevice alone.
  VirtualClock clock;
  TimeLine line(clock, false);
  std::string error;
  EXPECT_EQ(SoundOutput::open({.use_device = true, .wav_path = "", .device_name = "Lautsprecher 7"},
                              line, error),
            nullptr);
  EXPECT_EQ(error, device.error);
}

TEST_F(SdlDeviceTest, DriverNamedByTheVariableIsTheOnlyOneTried) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::vector<std::string> tried;
  const SdlDevice device = open_named("", &tried);
  EXPECT_EQ(device.id, 0u);
  // No device name was asked for, so the failure must not be put down to one.
  EXPECT_FALSE(device.unknown_name);
  EXPECT_EQ(tried, std::vector<std::string>{""});  // SDL's choice, which is the variable's
}

}  // namespace
}  // namespace taston
