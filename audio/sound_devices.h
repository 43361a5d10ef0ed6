#pragma once

#include <string>
#include <vector>

namespace taston {

// The output devices the sound library offers, found the way the program opens its device: the
// driver SDL_AUDIODRIVER names, else the first that opens one (see audio/sdl_device.h).
struct SoundDevices {
  std::string driver;              // the driver they belong to; empty when none opened
  std::vector<std::string> names;  // as SoundOptions::device_name takes them
  std::string error;               // why there are none
};

// Opens and closes the driver's default device to see that the driver works; waits as long as
// opening the device does (3 s at most).
SoundDevices list_sound_devices();

}  // namespace taston
