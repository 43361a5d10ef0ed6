/*
 * Learns the driver and its device names by opening the default device with no fill callback,
 * copying both from the result and closing it again.
 */
#include "audio/sound_devices.h"

#include "audio/sdl_device.h"
#include "audio/sdl_output.h"
#include "time/sample_time.h"

namespace taston {

SoundDevices list_sound_devices() {
  const BoundedSdlDevice opened = open_sdl_device_within({.name = "",
                                                          .rate_hz = kChipRateHz,
                                                          .block_samples = SdlOutput::kBlockSamples,
                                                          .pipewire_block_samples = 0,
                                                          .fill = nullptr,
                                                          .userdata = nullptr});
  SoundDevices devices;
  // An id of 0 means nothing opened: there is nothing to close, and driver and names stay empty
  // beside the error.
  if (opened.device.id == 0) {
    devices.error = opened.device.error;
    return devices;
  }
  devices.driver = opened.device.driver;
  devices.names = opened.device.names;
  close_sdl_device(opened.device.id);
  return devices;
}

}  // namespace taston
