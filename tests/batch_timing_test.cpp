// The same keys from a pipe (no real waiting) and at a terminal (real waits, a person's pauses
// between keys) give every key's register writes at the same sample offsets from that key's
// first write: only the silences while the program waited for a key differ.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/pc_keys.h"
#include "main/program.h"
#include "ports/emulated_card.h"
#include "testing/config_file_builder.h"
#include "testing/console_rig.h"
#include "testing/map_environment.h"
#include "testing/memory_file_system.h"
#include "testing/null_sink.h"
#include "testing/recording_bus.h"
#include "testing/scripted_keys.h"
#include "testing/virtual_clock.h"
#include "time/sample_time.h"

namespace taston {
namespace {
using namespace taston::test;

// Keys as a person types them: each read waits for the user, who takes `pause_us` to press it.
class PersonAtTheKeys final : public KeySource {
 public:
  PersonAtTheKeys(VirtualClock& clock, std::vector<int> keys, std::int64_t pause_us)
      : clock_(clock), keys_(std::move(keys)), pause_us_(pause_us) {}
  int read_key(bool& blocked) override {
    blocked = true;
    clock_.advance_us(pause_us_);
    if (next_ == keys_.size()) return kEscKey;
    return keys_[next_++];
  }

 private:
  VirtualClock& clock_;
  std::vector<int> keys_;
  std::size_t next_ = 0;
  std::int64_t pause_us_;
};

// Notes where the time line stands whenever a key is asked for: a key's writes come after.
class KeyReadTimes final : public KeySource {
 public:
  KeyReadTimes(KeySource& inner, const TimeLine& time) : inner_(inner), time_(time) {}
  int read_key(bool& blocked) override {
    times_us.push_back(time_.now_us());
    return inner_.read_key(blocked);
  }
  std::vector<std::int64_t> times_us;

 private:
  KeySource& inner_;
  const TimeLine& time_;
};

struct Session {
  std::vector<PortOp> writes;
  std::vector<std::int64_t> key_reads_us;
};

// Sample offsets of each key's port writes from its first, key by key; what comes before the
// first key (the probe) counts as a key of its own.
std::vector<std::vector<std::int64_t>> offsets_per_key(const Session& session) {
  const std::vector<std::int64_t>& reads = session.key_reads_us;
  std::vector<std::vector<std::int64_t>> keys(reads.size() + 1);
  std::vector<std::int64_t> first(reads.size() + 1, -1);
  for (const PortOp& op : session.writes) {
    std::size_t key = 0;
    while (key < reads.size() && reads[key] <= op.time_us) ++key;
    if (first[key] < 0) first[key] = op.time_us;
    keys[key].push_back(sample_at_us(op.time_us) - sample_at_us(first[key]));
  }
  return keys;
}

Session run(bool batch, std::int64_t pause_us) {
  VirtualClock clock;
  clock.advance_us(777);  // the program does not start on a round time
  TimeLine time(clock, /*real_waits=*/!batch);
  const std::vector<int> keys = {' ', '1', '2', '1'};
  ScriptedKeys piped;
  for (int key : keys) piped.push(key);
  PersonAtTheKeys person(clock, keys, pause_us);
  Screen screen;
  KeyReadTimes reads(batch ? static_cast<KeySource&>(piped) : person, time);
  Console con(screen, reads, time);
  NullSink sink;
  EmulatedCard card(time, sink, std::nullopt);
  RecordingBus bus(card, time);
  MemoryFileSystem fs("/opt/taston");
  fs.add_file("/opt/taston/taston", "program");
  ConfigFileBuilder config;
  config.set("TL:", "1\r\n").set("TP:", "2\r\n").set("ZP:", "1\r\n");
  config.set("01=", "1P#\r\n").set("02=", "D\r\n");
  fs.add_file("/opt/taston/TASTON.cfg", config.build());
  MapEnvironment env;
  Platform platform{con, bus, fs, env};
  EXPECT_EQ(run_program(platform), 0);
  return {bus.writes(), reads.times_us};
}

TEST(BatchTiming, KeysGiveTheSameSampleOffsetsWithAndWithoutRealWaits) {
  const Session piped = run(/*batch=*/true, 0);
  const auto expected = offsets_per_key(piped);
  // The probe, the card screen's key (the set-up), three keys, ESC.
  ASSERT_EQ(expected.size(), 6u);
  EXPECT_EQ(expected[1].size(), 2u * 22u);
  EXPECT_EQ(expected[2].size(), 2u * 12u);  // "1P#": two tones
  EXPECT_EQ(expected[5].size(), 4u);        // ESC: both channels off
  // Pauses of odd lengths put every key at another fraction of a sample.
  for (std::int64_t pause_us : {1234567, 2000001, 987653}) {
    SCOPED_TRACE(pause_us);
    const Session typed = run(/*batch=*/false, pause_us);
    EXPECT_EQ(offsets_per_key(typed), expected);
  }
}

}  // namespace
}  // namespace taston
