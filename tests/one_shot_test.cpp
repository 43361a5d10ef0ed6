// A sequence from the command line (the symbols of --send, the slot of --slot), and the log of
// the sequences sent, in every mode: the whole program in-process on a virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "config/config_faults.h"
#include "console/pc_keys.h"
#include "main/program.h"
#include "main/sent_log.h"
#include "testing/config_file_builder.h"
#include "testing/console_rig.h"
#include "testing/fake_transmitter.h"
#include "testing/fake_wall_clock.h"
#include "testing/program_rig.h"
#include "testing/sample_config.h"
#include "testing/screen_texts.h"

namespace taston {
namespace {

using namespace taston::test;

// Each line as written.
class LogLines final : public LogOutput {
 public:
  bool append(std::string_view line, std::string&) override {
    lines.emplace_back(line);
    return true;
  }
  std::vector<std::string> lines;
};

// The intervals from each key-on to the next, in ms.
std::vector<std::int64_t> periods_ms(const std::vector<std::int64_t>& on) {
  std::vector<std::int64_t> ms;
  for (std::size_t i = 1; i < on.size(); ++i) ms.push_back((on[i] - on[i - 1]) / 1000);
  return ms;
}

// TL:3 TP:2 ZP:2 in the file: 300 ms, 200 ms, 2 s.
std::string slow_config() {
  return ConfigFileBuilder().set("TL:", "3\r\n").set("TP:", "2\r\n").set("ZP:", "2\r\n").build();
}

// Symbols are sent without any screen or key; the timings are the configuration's where one is
// found, else 100 ms, 100 ms and 1 s.
TEST(OneShot, SymbolsAreSentWithTheTimingsOfTheConfigurationOrTheDefaults) {
  struct Case {
    const char* name;
    std::optional<std::string> config;
    std::vector<std::int64_t> periods_ms;  // key-on to key-on of "12P3"
  };
  const Case cases[] = {
      {"no configuration", std::nullopt, {210, 210 + 1000}},
      {"the file's timings", slow_config(), {510, 510 + 2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRig rig;
    if (c.config) rig.fs.add_file(std::string(ProgramRig::kProgramDir) + "/TASTON.cfg", *c.config);
    const OneShot one_shot{.symbols = "12P3", .slot = 0};
    rig.start.one_shot = &one_shot;
    bool sought = false;
    rig.start.card_sought = &sought;
    EXPECT_EQ(rig.run(), 0);
    EXPECT_TRUE(sought);
    EXPECT_EQ(periods_ms(rig.key_writes(true)), c.periods_ms);
    // No key read, and no screen but the echo of what was sent (which a screen file shows).
    EXPECT_TRUE(rig.snapshots.shots.empty());
    EXPECT_EQ(row_text(rig.screen, 1), "12P3");
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(row_text(rig.screen, row), "") << row;
    // The chip keyed off at the end.
    const auto writes = rig.bus.register_writes();
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[writes.size() - 2].reg, Opl2::key_block_frequency(0));
    EXPECT_EQ(writes[writes.size() - 1].value, 0);
  }
}

TEST(OneShot, ASlotIsSentAsItsKeyWouldSendIt) {
  ProgramRig keyed;
  ASSERT_EQ(keyed.run(sample_config(), {' ', 'e', kEscKey}), 0);
  ProgramRig rig;
  const OneShot one_shot{.symbols = std::nullopt, .slot = 17};  // key E
  rig.start.one_shot = &one_shot;
  bool empty = true;
  rig.start.slot_empty = &empty;
  EXPECT_EQ(rig.run(sample_config()), 0);
  EXPECT_FALSE(empty);
  ASSERT_GT(rig.tones_played(), 0);
  EXPECT_EQ(rig.tones_played(), keyed.tones_played());
  EXPECT_EQ(periods_ms(rig.key_writes(true)), periods_ms(keyed.key_writes(true)));
  EXPECT_TRUE(rig.snapshots.shots.empty());
}

// Ways a one-shot ends without sending: told by its status, at once (no fault screen's 5 s).
TEST(OneShot, WhatEndsItBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::optional<std::string> symbols;
    std::uint8_t slot;
    std::optional<std::string> config;
    bool with_card;
    int status;
    ConfigFault fault;
    const char* blaster = nullptr;
  };
  const Case cases[] = {
      {"a slot without a configuration", std::nullopt, 1, std::nullopt, true, 1,
       ConfigFault::kFileMissing},
      {"a slot, the configuration at fault", std::nullopt, 1, "01=1\r\n", true, 1,
       ConfigFault::kDataMissing},
      {"symbols, the configuration found at fault", "1", 0, "01=1\r\n", true, 1,
       ConfigFault::kDataMissing},
      {"no card for symbols", "1", 0, std::nullopt, false, kNoCardStatus, ConfigFault::kNone},
      {"no card for a slot", std::nullopt, 1, sample_config(), false, kNoCardStatus,
       ConfigFault::kNone},
      // No screen shows the address BLASTER names: a chip must answer there.
      {"no card where BLASTER says", "1", 0, std::nullopt, false, kNoCardStatus, ConfigFault::kNone,
       "A220"},
      {"the card elsewhere than BLASTER says", "1", 0, std::nullopt, true, kNoCardStatus,
       ConfigFault::kNone, "A240"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRig rig({.with_card = c.with_card});
    if (c.blaster) rig.env.set("BLASTER", c.blaster);
    if (c.config) rig.fs.add_file(std::string(ProgramRig::kProgramDir) + "/TASTON.cfg", *c.config);
    const OneShot one_shot{.symbols = c.symbols, .slot = c.slot};
    rig.start.one_shot = &one_shot;
    ConfigFault fault = ConfigFault::kNone;
    rig.start.config_fault = &fault;
    EXPECT_EQ(rig.run(), c.status);
    EXPECT_EQ(fault, c.fault);
    EXPECT_EQ(rig.tones_played(), 0);
    EXPECT_LT(rig.time.now_us(), 1'000'000);
    EXPECT_TRUE(rig.snapshots.shots.empty());
  }
}

TEST(OneShot, AnEmptySlotSendsNothingAndSaysSo) {
  ProgramRig rig;
  const OneShot one_shot{.symbols = std::nullopt, .slot = 3};
  rig.start.one_shot = &one_shot;
  bool empty = false;
  rig.start.slot_empty = &empty;
  EXPECT_EQ(rig.run(ConfigFileBuilder().set("03=", "\r\n").build()), 0);
  EXPECT_TRUE(empty);
  EXPECT_EQ(rig.tones_played(), 0);
}

// 2027-01-04T16:50:42.000Z when the virtual clock starts, in a zone an hour east.
constexpr std::int64_t kStartUnixUs = 1'799'081'442'000'000;

struct LoggedRig {
  explicit LoggedRig(LogFormat format = LogFormat::kText, ProgramRigParts parts = {})
      : rig(parts), wall(rig.clock, kStartUnixUs, 3600), log(wall, format, lines) {
    rig.start.log = &log;
  }
  ProgramRig rig;
  FakeWallClock wall;
  LogLines lines;
  SentLog log;
};

// Slots 1 and 2 of the sample file (TL:1 TP:1 ZP:1): ten symbols each, 2110 ms with the 10 ms
// after the last; with the transmitter, the part of its 200 ms lead that the first tone's writes
// do not hold on top. The first begins after the card search and its screen (52 ms), the second
// as the first ends (the keys come at once).
TEST(SentLogOfAProgram, ALineForEachSequenceAtTheKeys) {
  struct Case {
    const char* name;
    bool transmitter;
    bool rig_failed;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"no transmitter",
       false,
       false,
       {"2027-01-04T17:50:42.052+01:00 1 0301234567 2110ms none\n",
        "2027-01-04T17:50:44.162+01:00 2 0301234568 2110ms none\n"}},
      {"a transmitter",
       true,
       false,
       {"2027-01-04T17:50:42.052+01:00 1 0301234567 2305ms on-off confirmed\n",
        "2027-01-04T17:50:44.357+01:00 2 0301234568 2305ms on-off confirmed\n"}},
      {"a rig that failed",
       true,
       true,
       {"2027-01-04T17:50:42.052+01:00 1 0301234567 2305ms failed: the rig refused it\n",
        "2027-01-04T17:50:44.357+01:00 2 0301234568 2305ms failed: the rig refused it\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggedRig logged;
    FakeTransmitter transmitter(logged.rig.time);
    transmitter.rig_failed = c.rig_failed;
    const PttKeying keying{transmitter, 200, 100};
    if (c.transmitter) logged.rig.ptt = &keying;
    logged.rig.run(sample_config(), {' ', '1', 'x', '2', kEscKey});
    EXPECT_EQ(logged.lines.lines, c.lines);
  }
}

TEST(SentLogOfAProgram, OneShotsAreLoggedAsSendOrTheirKey) {
  {
    LoggedRig logged(LogFormat::kJson);
    const OneShot one_shot{.symbols = "*#ABCDP", .slot = 0};
    logged.rig.start.one_shot = &one_shot;
    EXPECT_EQ(logged.rig.run(), 0);
    // After the card search (52 ms); a sequence that ends in a pause: its silence counts.
    EXPECT_EQ(logged.lines.lines,
              std::vector<std::string>{
                  "{\"time\":\"2027-01-04T17:50:42.052+01:00\",\"key\":\"send\",\"sequence\":"
                  "\"*#ABCDP\",\"duration_ms\":2270,\"ptt\":\"none\"}\n"});
  }
  {
    LoggedRig logged;
    const OneShot one_shot{.symbols = std::nullopt, .slot = 11};
    logged.rig.start.one_shot = &one_shot;
    EXPECT_EQ(logged.rig.run(ConfigFileBuilder().set("11=", "99\r\n").build()), 0);
    // The builder's TL:1 TP:2: 310 ms a symbol.
    EXPECT_EQ(logged.lines.lines,
              std::vector<std::string>{"2027-01-04T17:50:42.052+01:00 # 99 630ms none\n"});
  }
  {
    // A slot that holds nothing sends nothing, and logs nothing.
    LoggedRig logged;
    const OneShot one_shot{.symbols = std::nullopt, .slot = 11};
    logged.rig.start.one_shot = &one_shot;
    EXPECT_EQ(logged.rig.run(ConfigFileBuilder().set("11=", " \r\n").build()), 0);
    EXPECT_TRUE(logged.lines.lines.empty());
  }
}

// A sequence the time-out cut is logged as far as it went out, and as cut: slot 1 (0301234567)
// keyed with 200 ms or 300 ms of lead, cut 1 s after PTT on in the gap after its fourth tone or
// 70 ms into it, which a receiver has then taken, or before its first tone; one tone of 2 s
// without a rig, cut after 1 s.
TEST(SentLogOfAProgram, ACutSequenceIsLoggedAsFarAsItWentOutAndAsCut) {
  struct Case {
    int lead_ms;  // 0: no transmitter
    std::optional<std::string> symbols;
    std::optional<int> first_tone_ms;
    std::string line;
  };
  const Case cases[] = {
      {200, std::nullopt, std::nullopt,
       "2027-01-04T17:50:42.052+01:00 1 0301 1010ms cut:234567 on-off confirmed\n"},
      {300, std::nullopt, std::nullopt,
       "2027-01-04T17:50:42.052+01:00 1 0301 1010ms cut:234567 on-off confirmed\n"},
      // A lead as long as the time-out: nothing went out.
      {1500, std::nullopt, std::nullopt,
       "2027-01-04T17:50:42.052+01:00 1 - 1010ms cut:0301234567 on-off confirmed\n"},
      {0, "1", 2000, "2027-01-04T17:50:42.052+01:00 send 1 1015ms cut none\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lead_ms);
    LoggedRig logged;
    FakeTransmitter transmitter(logged.rig.time);
    const PttKeying keying{transmitter, c.lead_ms, 100};
    if (c.lead_ms > 0) logged.rig.ptt = &keying;
    logged.rig.play.time_out_ms = 1000;
    logged.rig.play.timing.first_tone_ms = c.first_tone_ms;
    const OneShot one_shot{.symbols = c.symbols, .slot = 1};
    logged.rig.start.one_shot = &one_shot;
    EXPECT_EQ(logged.rig.run(sample_config()), kTimeOutStatus);
    EXPECT_EQ(logged.lines.lines, std::vector<std::string>{c.line});
  }
}

}  // namespace
}  // namespace taston
