// sdl_floor: the floor of the program's sound stack, for first_key to measure beside it. On a
// terminal, as the program: opens SDL's audio device at the start (mono 16-bit at the chip's
// rate, the program's block and PULSE_LATENCY_MSEC), draws "Soundkarte", and for each L puts
// 150 ms of a 1 kHz tone into the very next block the device asks for, opening the device first
// if it was closed; 2 s after a tone it closes the device (and SDL's audio) again. ESC ends it.
// Nothing else: no pacing, no settling, no chip.
#include <SDL.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/sdl_output.h"

namespace {

constexpr int kRateHz = taston::kChipRateHz;
constexpr int kToneSamples = kRateHz * 150 / 1000;
constexpr double kPi = 3.14159265358979323846;

std::atomic<int> tone_left{0};
int phase = 0;

void fill(void*, Uint8* stream, int bytes) {
  auto* out = reinterpret_cast<Sint16*>(stream);
  const int samples = bytes / 2;
  for (int i = 0; i < samples; ++i) {
    if (tone_left.load(std::memory_order_relaxed) > 0) {
      out[i] = static_cast<Sint16>(8000 * std::sin(2 * kPi * 1000 * phase++ / kRateHz));
      tone_left.fetch_sub(1, std::memory_order_relaxed);
    } else {
      out[i] = 0;
    }
  }
}

SDL_AudioDeviceID open_device() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  const char* driver = SDL_GetCurrentAudioDriver();
  SDL_AudioSpec wanted{};
  wanted.freq = kRateHz;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = static_cast<Uint16>(driver != nullptr && std::strcmp(driver, "pipewire") == 0
                                           ? taston::SdlOutput::kPipeWireBlockSamples
                                           : taston::SdlOutput::kBlockSamples);
  wanted.callback = fill;
  SDL_AudioSpec obtained{};
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  SDL_PauseAudioDevice(id, 0);
  return id;
}

void close_device(SDL_AudioDeviceID& id) {
  SDL_CloseAudioDevice(id);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  id = 0;
}

}  // namespace

int main() {
  setenv("PULSE_LATENCY_MSEC", std::to_string(taston::SdlOutput::kServerBufferMs).c_str(), 0);
  termios saved{};
  tcgetattr(STDIN_FILENO, &saved);
  termios raw = saved;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  SDL_AudioDeviceID device = open_device();
  std::printf("Soundkarte %s\r\n", device != 0 ? "gefunden" : "fehlt");
  std::fflush(stdout);
  using Clock = std::chrono::steady_clock;
  Clock::time_point last_tone = Clock::now();
  for (;;) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 100) > 0) {
      char key = 0;
      if (read(STDIN_FILENO, &key, 1) != 1 || key == '\x1b') break;
      if (key == 'L') {
        tone_left = kToneSamples;  // before the open: its first block holds the tone
        if (device == 0) device = open_device();
        last_tone = Clock::now();
      }
    }
    if (device != 0 && Clock::now() - last_tone > std::chrono::milliseconds(2150)) {
      close_device(device);
    }
  }
  if (device != 0) close_device(device);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}
