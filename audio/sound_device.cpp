#include "audio/sound_device.h"

#include <cstdlib>

#include "audio/alsa_output.h"
#include "audio/pulse_output.h"
#include "audio/sdl_output.h"
#include "audio/sound_servers.h"

namespace taston {
std::optional<SoundServer> pulse_server_among(std::vector<SoundServer> servers,
                                              std::string_view sdl_driver) {
  if (!sdl_driver.empty() && sdl_driver != "pulseaudio") return std::nullopt;
  for (SoundServer& server : servers) {
    if (server.driver == "pulseaudio") return std::move(server);
  }
  return std::nullopt;
}

bool alsa_plays(const std::vector<SoundServer>& servers, std::string_view sdl_driver) {
  return sdl_driver == "alsa" || (sdl_driver.empty() && servers.empty());
}

std::unique_ptr<SoundDevice> open_sound_device(SampleSource& source, const std::string& device_name,
                                               DeviceOpenFailure& failure, std::string& error) {
  const char* named = std::getenv("SDL_AUDIODRIVER");
  const std::string_view driver = named != nullptr ? named : "";
  std::vector<SoundServer> servers = find_sound_servers();
  if (alsa_plays(servers, driver)) {
    std::unique_ptr<AlsaOutput> alsa = AlsaOutput::open(source, device_name, failure, error);
    // With ALSA named, no other library is tried; else a name or a card that ALSA does not know
    // is left to SDL's drivers.
    if (alsa || driver == "alsa" || failure == DeviceOpenFailure::kNoAnswer ||
        failure == DeviceOpenFailure::kStopped) {
      return alsa;
    }
  }
  if (const std::optional<SoundServer> server = pulse_server_among(std::move(servers), driver)) {
    std::unique_ptr<PulseOutput> pulse =
        PulseOutput::open(source, *server, device_name, failure, error);
    if (pulse) return pulse;
    // A server that does not answer would keep SDL waiting as well; one that refused, or has no
    // sink of that name, leaves the choice to SDL's drivers.
    if (failure == DeviceOpenFailure::kNoAnswer || failure == DeviceOpenFailure::kStopped) {
      return nullptr;
    }
  }
  return SdlOutput::open(source, device_name, failure, error);
}

}  // namespace taston
