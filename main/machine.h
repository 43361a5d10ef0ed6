#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "audio/sound_output.h"
#include "main/settings.h"
#include "ports/port_bus.h"
#include "ports/register_sink.h"
#include "time/time_line.h"

namespace taston {

// What the machine is made of, decided from the settings before anything opens: the chip at the
// ports, where the emulated card's sound goes (and the chip path it is rendered by), and whether
// anyone follows the line as it runs. main() and the tests' ProgramRig build from one.
struct MachinePlan {
  OplChoice opl = OplChoice::kEmulated;
  std::optional<std::uint16_t> blaster_port;  // the card's further port, or the real chip's
  SoundOptions sound;                         // the emulated card's device and recording
  // Keys typed on a terminal, or a transmitter keyed: the line keeps to the real clock even
  // where nobody listens to the sound.
  bool followed_live = true;
  // The emulated card's writes are stamped and queued, so a tone's register writes may be made
  // ahead of the real clock (its 1 ms waits then cost no wake-up); the stamps stay the same.
  bool writes_ahead = true;
};

MachinePlan plan_machine(const Settings& settings, bool keys_from_terminal, int recording_fd);

// Where the emulated card's sound went once it was opened.
struct SoundReach {
  RegisterSink* sink = nullptr;  // what the card's writes go to; null: no sound at all
  bool device = false;           // a sound device plays it as it is made
  bool recording = false;        // a recording is made of it
  bool queues_ahead = false;     // the device queues sound ahead at its server
  // How late a wait may find the real clock before it counts as a stall.
  std::int64_t stall_limit_us = SoundOutput::kDeviceLatencyUs;
};

// The emulated card's sound, when the plan wants it (else null, and true). Opening a device can
// take a while: the line catches up with the clock in build_machine().
bool open_sound(const MachinePlan& plan, TimeLine& time, std::unique_ptr<SoundOutput>& sound,
                std::string& error);
SoundReach reach_of(SoundOutput* sound);

// Sets the line's policy for the sound reached, brings the line up to the real clock and gives
// what the ports lead to: the real chip, the emulated card when its sound goes somewhere, else a
// bus with no card on it. Null, with the error, when the real chip's ports cannot be had.
std::unique_ptr<PortBus> build_machine(const MachinePlan& plan, const SoundReach& sound,
                                       TimeLine& time, std::string& error);

}  // namespace taston
