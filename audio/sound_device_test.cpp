/*
 * Checks the decisions made before a device is opened, without calling open_sound_device: which
 * listening server goes to libpulse, when ALSA plays itself, what an ALSA name becomes as a
 * request, and how messages word a server. Server lists and driver names are handed in as
 * literals, so the choice tests depend neither on a running server nor on SDL_AUDIODRIVER. Each
 * table row is traced, so a failure tells which one broke.
 */
#include "audio/sound_device.h"

#include <gtest/gtest.h>

#include "audio/alsa_output.h"
#include "audio/pulse_output.h"
#include "time/sample_time.h"

namespace taston {
namespace {

const SoundServer kPipeWire{"pipewire", "/run/user/1000/pipewire-0", "pipewire"};
// Shares driver and socket with kPulseAudio and differs only in the third field, so the choice
// treats both alike and only the wording tells them apart.
const SoundServer kPipeWirePulse{"pulseaudio", "/run/user/1000/pulse/native", "pipewire-pulse"};
const SoundServer kPulseAudio{"pulseaudio", "/run/user/1000/pulse/native", "pulseaudio"};

TEST(SoundDeviceChoice, LibpulsePlaysWhereAServerSpeaksItsProtocolAndNoOtherDriverIsNamed) {
  struct Case {
    std::vector<SoundServer> servers;
    std::string_view named;
    const char* expected;  // the socket libpulse plays on; nullptr: SDL's drivers
  };
  // With both PipeWire entries and no name, the loop passes over "pipewire" and returns the second
  // entry; naming "pipewire" gives nullopt before the list is looked at.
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
      // Ends the test here on an empty optional, which the next line would otherwise dereference.
      ASSERT_TRUE(chosen.has_value());
      EXPECT_EQ(chosen->socket, c.expected);
    }
  }
}

TEST(SoundDeviceChoice, AlsaItselfPlaysWhereNoServerListensOrItIsNamed) {
  struct Case {
    std::vector<SoundServer> servers;
    std::string_view named;
    bool alsa;
  };
  // Naming "alsa" wins whatever listens; with no name, a single server of either kind is enough to
  // rule ALSA out.
  const Case cases[] = {
      {{}, "", true},  // a board without a server
      {{}, "alsa", true},
      {{kPulseAudio}, "alsa", true},  // ours, not SDL's ALSA driver
      {{}, "pulseaudio", false},
      {{}, "dummy", false},  // another of SDL's drivers
      {{kPulseAudio}, "", false},
      {{kPipeWire}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.named) + " with " + std::to_string(c.servers.size()) + " servers");
    EXPECT_EQ(alsa_plays(c.servers, c.named), c.alsa);
    // Never both: where ALSA plays, libpulse does not.
    if (c.alsa) {
      // The reverse does not hold: for "dummy", or for PipeWire alone, both choices decline and
      // SDL is left to play.
      EXPECT_FALSE(pulse_server_among(c.servers, c.named).has_value());
    }
  }
}

TEST(AlsaDevice, AsksForMonoAtTheChipRateInBlocksConvertingForACard) {
  struct Case {
    const char* given;
    const char* pcm;
    bool plug;
  };
  // plug is true only where the name was rewritten: "plughw:1" converts too, yet passes unchanged
  // with false.
  const Case cases[] = {
      {"", "default", false},
      {"default", "default", false},
      {"hw:0,0", "plughw:0,0", true},  // a card takes only its own rates and formats
      {"hw:CARD=PCH,DEV=0", "plughw:CARD=PCH,DEV=0", true},
      {"plughw:1", "plughw:1", false},  // converts already
      {"sysdefault:CARD=PCH", "sysdefault:CARD=PCH", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const AlsaRequest request = alsa_request_for(c.given);
    EXPECT_EQ(request.pcm, c.pcm);
    EXPECT_EQ(request.plug, c.plug);
    EXPECT_EQ(request.rate_hz, static_cast<unsigned>(kChipRateHz));
    EXPECT_EQ(request.channels, 1U);
    EXPECT_EQ(request.period_samples, AlsaOutput::kBlockSamples);
    EXPECT_EQ(request.buffer_samples, AlsaOutput::kBlockSamples * AlsaOutput::kBufferBlocks);
    // The card starts with its buffer full: a block written at a time would underrun at once.
    EXPECT_EQ(request.start_samples, request.buffer_samples);
  }
  EXPECT_EQ(AlsaOutput::describe("hw:0,0"), "the ALSA device hw:0,0");
}

TEST(SoundDeviceChoice, TheLinesNameTheServerBehindTheProtocol) {
  EXPECT_EQ(PulseOutput::describe(kPulseAudio),
            "the PulseAudio server at /run/user/1000/pulse/native");
  // The socket is left out here, and an empty one drops the "at" part as well.
  EXPECT_EQ(PulseOutput::describe(kPipeWirePulse), "PipeWire's pipewire-pulse");
  EXPECT_EQ(PulseOutput::describe({"pulseaudio", "", ""}), "the PulseAudio server");
}

}  // namespace
}  // namespace taston
