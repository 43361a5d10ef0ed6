#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sample_stream.h"
#include "audio/sound_servers.h"
#include "process/bounded_call.h"

namespace taston {

// Why a sound device did not open.
enum class DeviceOpenFailure {
  kNoDevice,     // nothing opened one
  kUnknownName,  // the device asked for is none offered
  kNoAnswer,     // a sound server did not answer in time
  kStopped,      // a stop signal came while it opened
};

// How long the program waits for a sound server to open or close a device (a server that does
// not answer, such as PipeWire without its session manager, would keep it waiting for ever).
constexpr std::chrono::milliseconds kDeviceOpenLimit{3000};

// A playing output device that asks its SampleSource for each block on a thread of its own: mono
// 16-bit samples at the chip rate.
class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  // Stops the device, waiting for its server at most kDeviceOpenLimit and not after a stop
  // signal that comes meanwhile; kReturned when the close was complete. Either way the source is
  // not asked again once it returns. Idempotent.
  virtual BoundedCallEnd close() = 0;
  // Whether its server said it went away (the stream or connection failed, an error); a server
  // that merely takes nothing for a while is not lost.
  virtual bool lost() const = 0;
  // What plays it, for the lines about it: "the sound server behind SDL's pulseaudio driver",
  // "the PulseAudio server at /run/user/1000/pulse/native".
  virtual std::string server() const = 0;
  // The line saying it did not answer within limit.
  virtual std::string no_answer(std::chrono::milliseconds limit) const = 0;
  // How much of what the device was handed its server may hold unplayed.
  virtual std::int64_t server_holds_us() const = 0;

  // Whether the device can be held while the chip is quiet instead of closed: its stream kept on
  // the server, playing nothing, and started again at once.
  virtual bool can_hold() const { return false; }
  // Stops playing and drops what the server holds unplayed; the source is not asked until
  // resume. Waits for nothing.
  virtual void hold() {}
  // Plays again: the source is asked at once for what the server holds (start_fill_samples),
  // then as the server plays. kReturned when the server said it plays within kDeviceOpenLimit
  // (and not past a stop signal).
  virtual BoundedCallEnd resume() { return BoundedCallEnd::kReturned; }
  // What resume asks the source for at once.
  virtual std::int64_t start_fill_samples() const { return 0; }
};

// The server the device plays on through libpulse: the first of servers (find_sound_servers) that
// speaks PulseAudio's protocol, unless sdl_driver (SDL_AUDIODRIVER) names another of SDL's drivers.
// nullopt: SDL's drivers play.
std::optional<SoundServer> pulse_server_among(std::vector<SoundServer> servers,
                                              std::string_view sdl_driver);

// Whether the device plays on ALSA itself, through our own ALSA device: no sound server listens
// (find_sound_servers found none) and sdl_driver (SDL_AUDIODRIVER) names no other driver, or
// sdl_driver is "alsa".
bool alsa_plays(const std::vector<SoundServer>& servers, std::string_view sdl_driver);

// The device named device_name (empty: the default device) on the server that listens: through
// libpulse where a server speaks PulseAudio's protocol (PulseAudio itself, or PipeWire's
// pipewire-pulse) and no other sound driver is named (SDL_AUDIODRIVER), on ALSA itself where
// alsa_plays (an ALSA name: "default", "hw:0,0"), else through SDL (also for a device name only
// SDL offers). nullptr, why in failure and a message in error when none
// opened.
std::unique_ptr<SoundDevice> open_sound_device(SampleSource& source, const std::string& device_name,
                                               DeviceOpenFailure& failure, std::string& error);

}  // namespace taston
