#include "audio/sdl_output.h"

#include <SDL.h>

#include <cstdlib>

#include "audio/opl_core.h"

namespace taston {

std::unique_ptr<SdlOutput> SdlOutput::open(SampleSource& source, std::string& error) {
  // libpulse's own setting for a stream's buffer; one the user has set is kept.
  setenv("PULSE_LATENCY_MSEC", std::to_string(kServerBufferMs).c_str(), 0);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("no sound: ") + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlOutput> output(new SdlOutput(source));
  SDL_AudioSpec wanted{};
  wanted.freq = OplCore::kRateHz;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = kBlockSamples;
  wanted.callback = &SdlOutput::fill_block;
  wanted.userdata = output.get();
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts our format and rate to the device's itself.
  output->device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (output->device_ == 0) {
    error = std::string("no sound: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_PauseAudioDevice(output->device_, 0);
  return output;
}

SdlOutput::~SdlOutput() { close(); }

void SdlOutput::close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // waits for a running callback to return
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string SdlOutput::driver_name() const {
  const char* name = SDL_GetCurrentAudioDriver();
  return name != nullptr ? name : "";
}

void SdlOutput::fill_block(void* self, std::uint8_t* stream, int length_bytes) {
  auto* output = static_cast<SdlOutput*>(self);
  output->source_.fill(reinterpret_cast<std::int16_t*>(stream),
                       static_cast<std::size_t>(length_bytes) / sizeof(std::int16_t));
}

}  // namespace taston
