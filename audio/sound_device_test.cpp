#include "audio/sound_device.h"

#include <gtest/gtest.h>

#include "audio/pulse_output.h"

namespace taston {
namespace {

const SoundServer kPipeWire{"pipewire", "/run/user/1000/pipewire-0", "pipewire"};
const SoundServer kPipeWirePulse{"pulseaudio", "/run/user/1000/pulse/native", "pipewire-pulse"};
const SoundServer kPulseAudio{"pulseaudio", "/run/user/1000/pulse/native", "pulseaudio"};

TEST(SoundDeviceChoice, LibpulsePlaysWhereAServerSpeaksItsProtocolAndNoOtherDriverIsNamed) {
  struct Case {
    std::vector<SoundServer> servers;
    std::string_view named;
    const char* expected;  // the socket libpulse plays on; nullptr: SDL's drivers
  };
  const Case cases[] = {
      {{kPulseAudio}, "", "/run/user/1000/pulse/native"},
      {{kPipeWire, kPipeWirePulse}, "", "/run/user/1000/pulse/native"},
      {{kPipeWire, kPipeWirePulse}, "pulseaudio", "/run/user/1000/pulse/native"},
      {{kPipeWire, kPipeWirePulse}, "pipewire", nullptr},
      {{kPulseAudio}, "alsa", nullptr},
      {{kPipeWire}, "", nullptr},  // PipeWire without pipewire-pulse
      {{}, "", nullptr},           // bare ALSA
  };
  for (const Case& c : cases) {
    const std::optional<SoundServer> chosen = pulse_server_among(c.servers, c.named);
    SCOPED_TRACE(std::string(c.named) + " with " + std::to_string(c.servers.size()) + " servers");
    if (c.expected == nullptr) {
      EXPECT_FALSE(chosen.has_value());
    } else {
      ASSERT_TRUE(chosen.has_value());
      EXPECT_EQ(chosen->socket, c.expected);
    }
  }
}

TEST(SoundDeviceChoice, TheLinesNameTheServerBehindTheProtocol) {
  EXPECT_EQ(PulseOutput::describe(kPulseAudio),
            "the PulseAudio server at /run/user/1000/pulse/native");
  EXPECT_EQ(PulseOutput::describe(kPipeWirePulse), "PipeWire's pipewire-pulse");
  EXPECT_EQ(PulseOutput::describe({"pulseaudio", "", ""}), "the PulseAudio server");
}

}  // namespace
}  // namespace taston
