#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "process/bounded_call.h"

namespace taston {

// The one place that starts SDL's audio on a driver and opens an output device there, for the
// device that plays and for the list of devices.
//
// A driver named by SDL_AUDIODRIVER is the only one tried, as SDL has it. Otherwise the drivers of
// the sound servers that listen come first (find_sound_servers: PipeWire's, then PulseAudio's), so
// that the driver is known at once and named should its server not answer; then SDL's default
// choice; where that finds no device (SDL takes the first driver that starts, which can be ALSA
// with no card), every other output driver follows: PipeWire, PulseAudio, ALSA, then the rest,
// never the dummy or disk drivers. The first that opens the device wins.

// SDL's block callback.
using SdlFill = void (*)(void* userdata, std::uint8_t* stream, int length_bytes);

struct SdlDeviceRequest {
  std::string name;  // empty: the driver's default device
  int rate_hz = 0;
  int block_samples = 0;
  // PipeWire takes the block as its stream's latency. A server whose cycle is longer (1024
  // frames where it finds itself in a virtual machine) pulls several short blocks a cycle and
  // now and then misses one; it is given blocks of its own length. 0: block_samples.
  int pipewire_block_samples = 0;
  SdlFill fill = nullptr;  // nullptr: the device is only opened to see that it opens
  void* userdata = nullptr;
};

struct SdlDevice {
  std::uint32_t id = 0;            // 0: none opened, and SDL's audio is not running
  std::string driver;              // the driver it opened on
  std::vector<std::string> names;  // that driver's output devices
  std::string error;               // why none opened
  bool unknown_name = false;       // a name was asked for and no driver offers it
};

// Called with the driver about to be tried, or "" while SDL chooses its default; an open that
// never returns hangs in the last one reported. Any thread.
using SdlDriverReport = std::function<void(const std::string& driver)>;

// The drivers tried after SDL's default choice found no device, from those SDL was built with
// (SDL's order) and the one the default took ("" when none started).
std::vector<std::string> sdl_fallback_order(const std::vector<std::string>& built,
                                            const std::string& defaulted);

// Paused; the caller unpauses. Blocks as long as the driver does.
SdlDevice open_sdl_device(const SdlDeviceRequest& request, const SdlDriverReport& report);

// How long the program waits for a driver to open a device (a server that does not answer,
// such as PipeWire without its session manager, keeps SDL waiting for ever).
constexpr std::chrono::milliseconds kSdlOpenLimit{3000};

struct BoundedSdlDevice {
  SdlDevice device;
  BoundedCallEnd end = BoundedCallEnd::kReturned;
  std::string silent_driver;  // where the open hung ("": in SDL's choice of its default)
};

// open_sdl_device on a thread of its own, waited for at most limit and not after a stop signal.
// An open left running closes its device itself should it ever return; until an open or close
// left running has returned, SDL's audio is not the program's to use, and a call fails at once.
BoundedSdlDevice open_sdl_device_within(const SdlDeviceRequest& request,
                                        std::chrono::milliseconds limit = kSdlOpenLimit);

// The line that tells which server did not answer: the driver, and the server found behind it.
std::string no_answer_text(const std::string& silent_driver, std::chrono::milliseconds limit);

// Closes a device open_sdl_device opened and stops SDL's audio.
void close_sdl_device(std::uint32_t id);

// close_sdl_device on a thread of its own, waited for at most limit (the open's) and not after a
// stop signal that comes meanwhile (a stop that ended the program's flow before does not cut it
// short). keep lives until the close has returned, however long that takes: what the device's
// callback may still touch. Left running, SDL's audio is not the program's to use until it returns.
BoundedCallEnd close_sdl_device_within(std::uint32_t id, std::shared_ptr<void> keep,
                                       std::chrono::milliseconds limit = kSdlOpenLimit);

// Whether SDL has seen the device go away (its server gone, say); its callback is then called
// at the device's pace still, into nothing. Any thread.
bool sdl_device_lost(std::uint32_t id);

// Unpauses a device; from then on its callback is called.
void start_sdl_device(std::uint32_t id);

}  // namespace taston
