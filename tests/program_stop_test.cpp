// The program stopped by a signal: wherever it waits, the chip is keyed off through the normal
// register write, no exit screen is drawn, and the status is 128 + the signal.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "chip/registers.h"
#include "console/pc_keys.h"
#include "main/program.h"
#include "testing/config_file_builder.h"
#include "testing/console_rig.h"
#include "testing/fake_transmitter.h"
#include "testing/program_rig.h"
#include "testing/recording_bus.h"
#include "testing/screen_texts.h"
#include "testing/scripted_keys.h"
#include "testing/signal_test.h"
#include "testing/virtual_clock.h"

namespace taston {
namespace {

using namespace taston::test;

// The scripted keys, then a wait for the next key that the signal ends.
class KeysThenSignal final : public KeySource {
 public:
  KeysThenSignal(std::initializer_list<int> codes, int signal_number)
      : keys_(codes), signal_number_(signal_number) {}
  int read_key(bool& blocked) override {
    if (!keys_.empty()) return keys_.read_key(blocked);
    blocked = true;
    raise(signal_number_);
    return kInterrupted;
  }

 private:
  ScriptedKeys keys_;
  int signal_number_;
};

// Passes everything on; when channel 0 is keyed on, a signal is set to come delay_us later.
class SignalDuringTone final : public PortBus {
 public:
  SignalDuringTone(PortBus& inner, VirtualClock& clock, std::int64_t delay_us, int signal_number)
      : inner_(inner), clock_(clock), delay_us_(delay_us), signal_number_(signal_number) {}
  void out(std::uint16_t port, std::uint8_t value) override {
    if (index_ == Opl2::key_block_frequency(0) && (value & Opl2::kKeyOn) && !armed_) {
      armed_ = true;
      const int signal_number = signal_number_;
      clock_.interrupt_at_us(clock_.now_us() + delay_us_,
                             [signal_number] { raise(signal_number); });
    }
    index_ = value;
    inner_.out(port, value);
  }
  std::uint8_t in(std::uint16_t port) override { return inner_.in(port); }

 private:
  PortBus& inner_;
  VirtualClock& clock_;
  std::int64_t delay_us_;
  int signal_number_;
  std::uint8_t index_ = 0;
  bool armed_ = false;
};

// The program on the emulated card, with SIGTERM set to come 250 ms into the first tone.
struct StopRig : ProgramRig {
  explicit StopRig(KeySource& key_source)
      : ProgramRig({.keys = &key_source}), tone_signal(ports, clock, 250'000, SIGTERM) {
    lay_between(tone_signal);
  }

  SignalDuringTone tone_signal;
};

using ProgramStopTest = SignalTest;

TEST_F(ProgramStopTest, StopDuringAToneKeysTheChipOffAtThatMoment) {
  ScriptedKeys keys{' ', '1', kEscKey};
  StopRig rig(keys);
  ConfigFileBuilder config;
  config.set("TL:", "0\r\n").set("01=", "55\r\n");  // two tones of 1000 ms
  rig.fs.add_file("/opt/taston/TASTON.cfg", config.build());

  EXPECT_EQ(rig.run(), 128 + SIGTERM);

  const std::vector<TimedWrite> writes = rig.bus.register_writes();
  ASSERT_GE(writes.size(), 2u);
  const std::vector<TimedWrite> last(writes.end() - 2, writes.end());
  EXPECT_EQ(registers_and_values(last),
            (std::vector<RegisterValue>{{Opl2::key_block_frequency(0), 0x00},
                                        {Opl2::key_block_frequency(1), 0x00}}));
  int key_ons = 0;
  std::int64_t key_on_us = -1;
  for (const TimedWrite& w : writes) {
    if (w.reg == Opl2::key_block_frequency(0) && (w.value & Opl2::kKeyOn)) {
      ++key_ons;
      key_on_us = w.time_us;
    }
  }
  EXPECT_EQ(key_ons, 1);  // the second tone never started
  // The key-off follows the signal at once, not the end of the tone: its index write at the
  // signal, the value 1 ms later.
  EXPECT_EQ(last[0].time_us - key_on_us, 250'000 + 1'000);
  EXPECT_EQ(row_text(rig.screen, 25), kPlayingRow + "5");
  EXPECT_NE(row_text(rig.screen, 13), kCreditRow);
}

TEST_F(ProgramStopTest, StopDuringAToneUnkeysTheTransmitterAtOnce) {
  ScriptedKeys keys{' ', '1', kEscKey};
  StopRig rig(keys);
  FakeTransmitter transmitter(rig.time);
  const PttKeying keying{transmitter, 200, 100};
  rig.ptt = &keying;
  ConfigFileBuilder config;
  config.set("TL:", "0\r\n").set("01=", "55\r\n");
  rig.fs.add_file("/opt/taston/TASTON.cfg", config.build());

  EXPECT_EQ(rig.run(), 128 + SIGTERM);

  ASSERT_EQ(transmitter.switches.size(), 3u);
  EXPECT_TRUE(transmitter.switches[1].on);
  // Unkeyed where the signal came, 250 ms into the first tone, which began 200 ms after PTT on;
  // the off that was due after the second tone never comes.
  EXPECT_EQ(transmitter.switches[2],
            (PttSwitch{false, transmitter.switches[1].line_us + 450'000, true}));
  EXPECT_EQ(transmitter.finishes, 1);
}

// The signal's status stays, as the shell has it, also when the rig failed (standard error says
// so); the transmitter is finished all the same.
TEST_F(ProgramStopTest, AStopKeepsItsStatusWhenTheRigFailed) {
  KeysThenSignal keys({' '}, SIGINT);
  StopRig rig(keys);
  FakeTransmitter transmitter(rig.time);
  transmitter.rig_failed = true;
  const PttKeying keying{transmitter, 200, 100};
  rig.ptt = &keying;
  rig.fs.add_file("/opt/taston/TASTON.cfg", ConfigFileBuilder().build());

  EXPECT_EQ(rig.run(), 128 + SIGINT);
  EXPECT_EQ(transmitter.finishes, 1);
  EXPECT_EQ(transmitter.switches_at_finish, transmitter.switches.size());
}

TEST_F(ProgramStopTest, StopAtThePromptKeysTheChipOffWithoutAnExitScreen) {
  KeysThenSignal keys({' '}, SIGINT);
  StopRig rig(keys);
  rig.fs.add_file("/opt/taston/TASTON.cfg", ConfigFileBuilder().build());

  EXPECT_EQ(rig.run(), 128 + SIGINT);

  const std::vector<RegisterValue> pairs = registers_and_values(rig.bus.register_writes());
  ASSERT_GE(pairs.size(), 2u);
  const std::vector<RegisterValue> last(pairs.end() - 2, pairs.end());
  EXPECT_EQ(last, (std::vector<RegisterValue>{{Opl2::key_block_frequency(0), 0x00},
                                              {Opl2::key_block_frequency(1), 0x00}}));
  EXPECT_EQ(row_text(rig.screen, 25), kPromptRow);
  EXPECT_NE(row_text(rig.screen, 13), kCreditRow);
}

TEST_F(ProgramStopTest, StopBeforeTheCardIsFoundTouchesNoPort) {
  ScriptedKeys keys;
  StopRig rig(keys);  // no configuration file: its fault is shown for 5 s
  rig.clock.interrupt_at_us(1'000'000, [] { raise(SIGHUP); });

  EXPECT_EQ(rig.run(), 128 + SIGHUP);

  EXPECT_TRUE(rig.bus.ops.empty());
  EXPECT_EQ(rig.time.now_us(), 1'000'000);
  EXPECT_NE(row_text(rig.screen, 13), kCreditRow);
}

}  // namespace
}  // namespace taston
