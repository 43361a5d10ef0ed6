#include "audio/sdl_device.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>

#include "audio/sound_servers.h"
#include "process/stderr_silencer.h"

namespace taston {
namespace {

// Tried in this order after the default found no device; the other output drivers follow in
// SDL's own order.
constexpr std::string_view kPreferredDrivers[] = {"pipewire", "pulseaudio", "alsa"};
// Opens and closes left running that have not returned yet: SDL's audio is not the program's
// to use until they have (a server that stopped answering may yet come back).
std::atomic<int> sdl_calls_left_running{0};

// Drivers that play to no one.
constexpr std::string_view kSilentDrivers[] = {"dummy", "disk"};

bool is_silent(std::string_view driver) {
  return std::find(std::begin(kSilentDrivers), std::end(kSilentDrivers), driver) !=
         std::end(kSilentDrivers);
}

// ALSA reports on stderr from SDL's audio thread too (an underrun on a busy machine), outside any
// call of ours: its library, which SDL has loaded, is given a handler that says nothing.
void quiet_alsa_handler(const char*, int, const char*, int, const char*, ...) {}

void quiet_alsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (alsa == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  if (void* set = dlsym(alsa, "snd_lib_error_set_handler"); set != nullptr) {
    reinterpret_cast<int (*)(Handler)>(set)(&quiet_alsa_handler);
  }
  dlclose(alsa);
}

std::vector<std::string> built_drivers() {
  std::vector<std::string> built;
  // Works without a running audio subsystem, which matters because open_sdl_device calls this
  // after a failed open has stopped it.
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    if (const char* name = SDL_GetAudioDriver(i); name != nullptr) built.emplace_back(name);
  }
  return built;
}

std::vector<std::string> output_device_names() {
  std::vector<std::string> names;
  // SDL returns -1 when it cannot list the devices. The loop then does not run, and a request by
  // name fails in open_on as not offered.
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    if (const char* name = SDL_GetAudioDeviceName(i, 0); name != nullptr) names.emplace_back(name);
  }
  return names;
}

std::string sdl_error() {
  const char* error = SDL_GetError();
  return error != nullptr && *error != '\0' ? error : "unknown error";
}

// Starts SDL's audio on driver (nullptr: SDL's choice) and opens the device there. On failure
// SDL's audio is stopped again and why is in error.
bool open_on(const char* driver, const SdlDeviceRequest& request, const SdlDriverReport& report,
             SdlDevice& device, bool& name_offered, std::string& error) {
  report(driver != nullptr ? driver : "");
  if (driver != nullptr) SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
  const int started = SDL_InitSubSystem(SDL_INIT_AUDIO);
  if (driver != nullptr) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  if (started != 0) {
    error = sdl_error();
    return false;
  }
  const char* current = SDL_GetCurrentAudioDriver();
  device.driver = current != nullptr ? current : "";
  report(device.driver);
  device.names = output_device_names();
  if (!request.name.empty()) {
    if (std::find(device.names.begin(), device.names.end(), request.name) == device.names.end()) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      error = "no device named \"" + request.name + "\"";
      return false;
    }
    name_offered = true;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = request.rate_hz;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  const bool pipewire = device.driver == "pipewire" && request.pipewire_block_samples > 0;
  wanted.samples =
      static_cast<Uint16>(pipewire ? request.pipewire_block_samples : request.block_samples);
  wanted.callback = request.fill;
  wanted.userdata = request.userdata;
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts our format and rate to the device's itself.
  device.id = SDL_OpenAudioDevice(request.name.empty() ? nullptr : request.name.c_str(), 0, &wanted,
                                  &obtained, 0);
  if (device.id != 0) {
    if (device.driver == "alsa") quiet_alsa();
    return true;
  }
  error = sdl_error();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}

}  // namespace

std::vector<std::string> sdl_fallback_order(const std::vector<std::string>& built,
                                            const std::string& defaulted) {
  // With alsa, pulseaudio, jack and dummy built and alsa defaulted, the order is pulseaudio, jack:
  // pipewire is not built, alsa has been tried and dummy is silent.
  const auto wanted = [&](std::string_view driver) {
    return driver != defaulted && !is_silent(driver) &&
           std::find(built.begin(), built.end(), driver) != built.end();
  };
  std::vector<std::string> order;
  for (std::string_view preferred : kPreferredDrivers) {
    if (wanted(preferred)) order.emplace_back(preferred);
  }
  for (const std::string& driver : built) {
    if (wanted(driver) && std::find(order.begin(), order.end(), driver) == order.end()) {
      order.push_back(driver);
    }
  }
  return order;
}

SdlDevice open_sdl_device(const SdlDeviceRequest& request, const SdlDriverReport& report) {
  // The drivers tried report what they do not find (ALSA its missing cards) on stderr.
  const StderrSilencer quiet;
  SdlDevice device;
  bool name_offered = false;
  std::vector<std::string> tried;  // the drivers tried, SDL's default as ""
  std::string errors;
  const auto opened = [&](const std::string& driver) {
    std::string error;
    device.driver.clear();
    if (open_on(driver.empty() ? nullptr : driver.c_str(), request, report, device, name_offered,
                error)) {
      return true;
    }
    const std::string what = driver.empty() ? error : driver + ": " + error;
    errors += tried.empty() ? what : (tried.size() == 1 ? " (then " : ", ") + what;
    tried.push_back(driver.empty() ? device.driver : driver);
    return false;
  };
  const char* named = SDL_GetHint(SDL_HINT_AUDIODRIVER);
  if (named != nullptr && *named != '\0') {
    // Only the driver named, as SDL has it.
    if (opened("")) return device;
  } else {
    // The drivers whose servers listen come first, then SDL's own choice and the rest.
    const std::vector<std::string> built = built_drivers();
    for (const SoundServer& server : find_sound_servers()) {
      if (std::find(built.begin(), built.end(), server.driver) == built.end()) continue;
      if (opened(server.driver)) return device;
    }
    if (opened("")) return device;
    for (const std::string& driver : sdl_fallback_order(built, device.driver)) {
      if (std::find(tried.begin(), tried.end(), driver) != tried.end()) continue;
      if (opened(driver)) return device;
    }
  }
  if (tried.size() > 1) errors += ")";
  device = SdlDevice{};
  device.unknown_name = !request.name.empty() && !name_offered;
  device.error = device.unknown_name ? "no sound device named \"" + request.name +
                                           "\" (taston --list-devices lists them)"
                                     : errors;
  return device;
}

BoundedSdlDevice open_sdl_device_within(const SdlDeviceRequest& request,
                                        std::chrono::milliseconds limit) {
  BoundedSdlDevice bounded;
  if (sdl_calls_left_running.load() > 0) {
    bounded.device.error = "the sound library is still busy with an earlier call";
    return bounded;
  }
  // Shared with the opening thread, which may outlive this call.
  struct Opening {
    std::mutex mutex;
    SdlDeviceRequest request;
    SdlDevice device;
    std::string trying;
    bool finished = false;
    bool abandoned = false;
  };
  auto opening = std::make_shared<Opening>();
  opening->request = request;
  bounded.end = call_within(
      [opening] {
        SdlDevice device = open_sdl_device(opening->request, [&opening](const std::string& d) {
          const std::lock_guard lock(opening->mutex);
          opening->trying = d;
        });
        std::unique_lock lock(opening->mutex);
        if (!opening->abandoned) {
          opening->device = std::move(device);
          opening->finished = true;
          // What SDL keeps for this thread (its error text) is freed only for threads of its own.
          SDL_TLSCleanup();
          return;
        }
        lock.unlock();
        close_sdl_device(device.id);  // paused all along: its callback never ran
        SDL_TLSCleanup();
        // The server answered after all: SDL's audio is the program's to use again.
        sdl_calls_left_running.fetch_sub(1);
      },
      limit);
  const std::lock_guard lock(opening->mutex);
  if (bounded.end == BoundedCallEnd::kReturned) {
    bounded.device = std::move(opening->device);
    return bounded;
  }
  opening->abandoned = true;
  if (!opening->finished) sdl_calls_left_running.fetch_add(1);
  // What the library may yet print is no longer held back: the program's own lines must be seen.
  StderrSilencer::end_all();
  // Returned just as the wait ended: what it opened is not used.
  if (opening->finished) close_sdl_device(opening->device.id);
  bounded.silent_driver = opening->trying;
  bounded.device.error = bounded.end == BoundedCallEnd::kTimedOut
                             ? no_answer_text(bounded.silent_driver, limit)
                             : "stopped while the sound device opened";
  return bounded;
}

std::string no_answer_text(const std::string& silent_driver, std::chrono::milliseconds limit) {
  const std::string driver = silent_driver.empty() ? "the sound library's default driver"
                                                   : "SDL's " + silent_driver + " driver";
  const std::string server = describe_server_of(silent_driver);
  return "the sound server behind " + driver + " did not answer within " +
         std::to_string(limit.count()) + " ms" + (server.empty() ? "" : " (" + server + ")");
}

void close_sdl_device(std::uint32_t id) {
  if (id == 0) return;
  const StderrSilencer quiet;
  SDL_CloseAudioDevice(id);  // waits for a running callback to return
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

BoundedCallEnd close_sdl_device_within(std::uint32_t id, std::shared_ptr<void> keep,
                                       std::chrono::milliseconds limit) {
  if (id == 0) return BoundedCallEnd::kReturned;
  // Shared with the closing thread, which may outlive this call.
  struct Closing {
    std::mutex mutex;
    bool returned = false;
    bool abandoned = false;
  };
  auto closing = std::make_shared<Closing>();
  const BoundedCallEnd end = call_within(
      [id, closing, keep = std::move(keep)]() mutable {
        close_sdl_device(id);
        keep.reset();
        SDL_TLSCleanup();
        const std::lock_guard lock(closing->mutex);
        closing->returned = true;
        if (closing->abandoned) sdl_calls_left_running.fetch_sub(1);
      },
      limit, StopsHeeded::kLater);
  if (end != BoundedCallEnd::kReturned) {
    const std::lock_guard lock(closing->mutex);
    if (!closing->returned) {
      closing->abandoned = true;
      sdl_calls_left_running.fetch_add(1);
    }
    StderrSilencer::end_all();
  }
  return end;
}

// A paused device reports SDL_AUDIO_PAUSED and does not count as lost. SDL also answers
// SDL_AUDIO_STOPPED for an id that is not open, 0 included.
bool sdl_device_lost(std::uint32_t id) { return SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_STOPPED; }

void start_sdl_device(std::uint32_t id) { SDL_PauseAudioDevice(id, 0); }

}  // namespace taston
