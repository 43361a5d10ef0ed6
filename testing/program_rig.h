#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chip/registers.h"
#include "console/console.h"
#include "console/key_source.h"
#include "console/screen.h"
#include "fm/tone_watch.h"
#include "main/machine.h"
#include "main/program.h"
#include "ports/port_bus.h"
#include "ports/register_sink.h"
#include "testing/map_environment.h"
#include "testing/memory_file_system.h"
#include "testing/null_sink.h"
#include "testing/recording_bus.h"
#include "testing/scripted_keys.h"
#include "testing/snapshot_keys.h"
#include "testing/virtual_clock.h"
#include "time/time_line.h"

namespace taston::test {

// Passes every port operation on to a bus that can be changed after it was made: the place where
// a test lays a bus of its own between the card and the recording.
class ForwardingBus final : public PortBus {
 public:
  explicit ForwardingBus(PortBus& inner) : inner_(&inner) {}
  void out(std::uint16_t port, std::uint8_t value) override { inner_->out(port, value); }
  std::uint8_t in(std::uint16_t port) override { return inner_->in(port); }
  void forward_to(PortBus& inner) { inner_ = &inner; }

 private:
  PortBus* inner_;
};

// What a ProgramRig is made of where tests differ.
struct ProgramRigParts {
  bool with_card = true;
  int columns = Screen::kMaxColumns;
  KeySource* keys = nullptr;     // the rig's scripted keys when null
  RegisterSink* sink = nullptr;  // the chip's sound goes nowhere when null
  // As in main(): a tone's writes made ahead of the virtual clock (MachinePlan::writes_ahead).
  // Off by default, as the tests that set a signal or read the wall clock at a moment of the
  // clock count on every wait sleeping to its end.
  bool writes_ahead = false;
  // The line's clock when not the rig's own: one with a device on it (the sink then feeds it).
  Clock* clock = nullptr;
  // The sink is a device that queues ahead at its server (with a recording of what it played):
  // the machine makes a tone's writes at once when it begins (LinePolicy::tones_ahead).
  bool queueing_device = false;
};

// The whole program in-process on fakes: a virtual clock and its time line, the screen model,
// keys (scripted, or the test's own key source) with a copy of the screen at every read, the
// emulated card (or nothing) at the ports behind a recording bus, a memory file system that holds
// the program file in /opt/taston, and a PATH that leads there from the current folder /home/op.
// The machine is built as main() builds it (build_machine): the keys stand for a terminal's,
// the card's sound for a recording made without a device.
struct ProgramRig {
  explicit ProgramRig(ProgramRigParts parts = {})
      : screen(parts.columns),
        time(parts.clock ? *parts.clock : clock, true),
        tones(time),
        snapshots(parts.keys ? *parts.keys : keys, screen),
        console(screen, snapshots, time),
        built_ports(build(parts)),
        ports(*built_ports),
        between(ports),
        bus(between, time) {
    fs.set_current_directory("/home/op");
    fs.add_file(std::string(kProgramDir) + "/taston", "program");
    env.set("PATH", std::string("/usr/bin:") + kProgramDir);
  }
  ProgramRig(const ProgramRig&) = delete;
  ProgramRig& operator=(const ProgramRig&) = delete;

  // Puts the test's own bus between the recording and the ports; it passes on to ports.
  void lay_between(PortBus& layer) { between.forward_to(layer); }

  // Writes TASTON.cfg beside the program file, queues the keys and runs the program.
  int run(const std::string& config, std::initializer_list<int> key_codes = {}) {
    fs.add_file(std::string(kProgramDir) + "/TASTON.cfg", config);
    for (int code : key_codes) keys.push(code);
    return run();
  }
  // Runs the program on the files as they are.
  int run() {
    Platform platform{console, bus, fs, env, ptt, play, levels, &tones};
    return run_program(platform, start);
  }

  // The times of the key-on writes of channel 0 (on) or the key-off writes of channel 1.
  std::vector<std::int64_t> key_writes(bool on) const {
    std::vector<std::int64_t> times;
    for (const TimedWrite& w : bus.register_writes()) {
      if (on && w.reg == Opl2::key_block_frequency(0) && (w.value & Opl2::kKeyOn)) {
        times.push_back(w.time_us);
      }
      if (!on && w.reg == Opl2::key_block_frequency(1) && !(w.value & Opl2::kKeyOn)) {
        times.push_back(w.time_us);
      }
    }
    return times;
  }
  // One key-on of channel 0 for each tone symbol played.
  int tones_played() const { return static_cast<int>(key_writes(true).size()); }

  static constexpr const char* kProgramDir = "/opt/taston";

  // The emulated card (or nothing) at the ports, and the line's policy for them.
  std::unique_ptr<PortBus> build(const ProgramRigParts& parts) {
    MachinePlan plan;
    plan.opl = parts.with_card ? OplChoice::kEmulated : OplChoice::kNone;
    plan.writes_ahead = parts.writes_ahead;
    SoundReach sound;
    if (parts.with_card) {
      sound = {.sink = parts.sink ? parts.sink : &null_sink,
               .recording = true,
               .stall_limit_us = SoundOutput::kMaxDeviceLatencyUs};
    }
    if (parts.with_card && parts.queueing_device) {
      sound.device = true;
      sound.queues_ahead = true;
      sound.stall_limit_us = SoundOutput::kDeviceLatencyUs;
    }
    std::string error;
    return build_machine(plan, sound, time, error);
  }

  VirtualClock clock;
  ScriptedKeys keys;
  Screen screen;
  TimeLine time;
  ToneWatch tones;  // the player's tone policy for the session, as main() gives it
  SnapshotKeys snapshots;
  Console console;
  NullSink null_sink;
  std::unique_ptr<PortBus> built_ports;
  PortBus& ports;  // the card, or nothing at the ports
  ForwardingBus between;
  RecordingBus bus;
  MemoryFileSystem fs;
  MapEnvironment env;
  const PttKeying* ptt = nullptr;
  PlayOptions play;
  ToneLevels levels;
  ProgramStart start;
};

}  // namespace taston::test
