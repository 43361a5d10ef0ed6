#pragma once

#include <string>
#include <vector>

namespace taston {

// A sound server found listening where its clients look for it, before any sound library is
// started: which of SDL's drivers reaches it is then known without trying them in turn (SDL's own
// order starts PulseAudio, then ALSA with its hotplug thread, before PipeWire).
struct SoundServer {
  std::string driver;   // SDL's driver for it: "pipewire" or "pulseaudio"
  std::string socket;   // where it listens ("" where it is named by another address)
  std::string program;  // the program that listens there, as the kernel names it ("" unknown)
  // For the lines about it: "pulseaudio at /run/user/1000/pulse/native".
  std::string describe() const;
};

// The servers listening now, in the order they are best tried: PipeWire's native socket
// (PIPEWIRE_REMOTE, PIPEWIRE_RUNTIME_DIR or XDG_RUNTIME_DIR, as libpipewire looks), then
// PulseAudio's (PULSE_SERVER, else PULSE_RUNTIME_PATH or XDG_RUNTIME_DIR's pulse/native, then the
// system-wide one), pipewire-pulse's included. A server stopped or too busy to accept still counts:
// the kernel takes the connection for it. Costs a connect() for each place, no more.
std::vector<SoundServer> find_sound_servers();

// The server behind driver, as find_sound_servers finds it now; "" when none is.
std::string describe_server_of(const std::string& driver);

}  // namespace taston
