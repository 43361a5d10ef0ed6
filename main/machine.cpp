#include "main/machine.h"

#include "fm/chip.h"
#include "ports/emulated_card.h"
#include "ports/hardware_bus.h"

namespace taston {
namespace {

// How far the line may run ahead of the real clock with the emulated card: the register writes
// before a tone's wait are made in one go (with a millisecond to spare), the wait then sleeps to
// its end.
constexpr std::int64_t kStampedWritesLeadUs = (FmChip::kToneWritesMs + 1) * std::int64_t{1000};

// Whether the emulated card is on the ports: its sound can go somewhere.
bool card_wanted(const MachinePlan& plan, const SoundReach& sound) {
  return plan.opl == OplChoice::kEmulated && sound.sink != nullptr &&
         (sound.device || sound.recording);
}

LinePolicy line_policy(const MachinePlan& plan, const SoundReach& sound) {
  return {
      // Nobody follows the line and nobody listens: the recording need not take real time.
      .real_waits = plan.followed_live || sound.device || !sound.recording,
      .sound_live = sound.device,
      // The card's writes are stamped and queued: the 1 ms waits between them need not sleep.
      .lead_allowance_us = plan.writes_ahead && card_wanted(plan, sound) ? kStampedWritesLeadUs : 0,
      .stall_limit_us = sound.stall_limit_us,
      // Only a device that holds a whole tone queued has its tones made ahead.
      .tones_ahead = sound.device && sound.queues_ahead,
  };
}

}  // namespace

MachinePlan plan_machine(const Settings& settings, bool keys_from_terminal, int recording_fd) {
  MachinePlan plan{.opl = settings.opl,
                   .blaster_port = settings.blaster_port,
                   .sound = settings.sound,
                   .followed_live = keys_from_terminal || settings.rig.wanted};
  plan.sound.wav_fd = recording_fd;
  return plan;
}

bool open_sound(const MachinePlan& plan, TimeLine& time, std::unique_ptr<SoundOutput>& sound,
                std::string& error) {
  if (plan.opl != OplChoice::kEmulated) return true;
  sound = SoundOutput::open(plan.sound, time, error);
  return sound != nullptr;
}

SoundReach reach_of(SoundOutput* sound) {
  if (sound == nullptr) return {};
  return {.sink = sound,
          .device = sound->device_open(),
          .recording = sound->recording(),
          .queues_ahead = sound->device_queues_ahead(),
          .stall_limit_us = sound->stall_limit_us()};
}

std::unique_ptr<PortBus> build_machine(const MachinePlan& plan, const SoundReach& sound,
                                       TimeLine& time, std::string& error) {
  time.configure(line_policy(plan, sound));
  // The line starts from where the clock stands after the sound's open.
  time.resync();
  if (plan.opl == OplChoice::kHardware) return HardwareBus::open(plan.blaster_port, error);
  if (card_wanted(plan, sound)) {
    return std::make_unique<EmulatedCard>(time, *sound.sink, plan.blaster_port);
  }
  return std::make_unique<EmptyBus>();
}

}  // namespace taston
