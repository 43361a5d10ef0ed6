// A row holding all sixteen DTMF symbols, played through the emulated card and the chip core,
// must be heard by a real DTMF receiver as exactly that row, each tone at its table frequencies.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "audio/opl_core.h"
#include "audio/sample_stream.h"
#include "audio/sync_renderer.h"
#include "chip/registers.h"
#include "fm/playback.h"
#include "main/card_screens.h"
#include "ports/emulated_card.h"
#include "testing/console_rig.h"
#include "testing/dtmf_probe.h"
#include "testing/map_environment.h"
#include "testing/recording_bus.h"
#include "testing/sample_buffer.h"
#include "testing/slot_tables.h"
#include "time/sample_time.h"

namespace taston {
namespace {
using namespace taston::test;

TEST(Sound, AllSixteenSymbolsAreDecodedAtTheirFrequencies) {
  ConsoleRig rig;
  SampleBuffer sound;
  SyncRenderer renderer(sound);
  EmulatedCard card(rig.time, renderer, std::nullopt);
  RecordingBus bus(card, rig.time);
  FmChip chip(bus, rig.host);
  MapEnvironment env;

  vor(chip.table);
  rig.keys.push(' ');
  ASSERT_EQ(initon(chip, rig.console, env), 0);
  ASSERT_EQ(chip.ioadr, 0x388);

  const std::string row = "123A456B789C*0#D";
  const ConfigTables tables = tables_with_row(21, row);
  bus.ops.clear();
  tonausg(chip, tables, 21);
  renderer.render_until_us(rig.time.now_us() + 200000);

  EXPECT_EQ(decode_dtmf(sound.samples(), kChipRateHz), row);

  // Each tone sounds from channel 1's key-on to channel 0's key-off; measure its middle.
  std::vector<std::int64_t> on_us, off_us;
  for (const TimedWrite& w : bus.register_writes()) {
    if (w.reg == Opl2::key_block_frequency(1) && (w.value & Opl2::kKeyOn))
      on_us.push_back(w.time_us);
    if (w.reg == Opl2::key_block_frequency(0) && !(w.value & Opl2::kKeyOn))
      off_us.push_back(w.time_us);
  }
  ASSERT_EQ(on_us.size(), row.size());
  ASSERT_EQ(off_us.size(), row.size());
  for (size_t n = 0; n < row.size(); ++n) {
    SCOPED_TRACE(row[n]);
    const int k = tone_index(static_cast<std::uint8_t>(row[n]));
    const std::int64_t from = sample_at_us(on_us[n] + 10000), to = sample_at_us(off_us[n] - 2000);
    const std::span<const std::int16_t> tone(sound.samples().data() + from, to - from);
    EXPECT_NEAR(measure_frequency_hz(tone, kChipRateHz, 600, 1000),
                channel_frequency_hz(chip.table.byte1[k], chip.table.byte2[k]), 0.5);
    EXPECT_NEAR(measure_frequency_hz(tone, kChipRateHz, 1100, 1700),
                channel_frequency_hz(chip.table.byte3[k], chip.table.byte4[k]), 0.5);
  }
}

}  // namespace
}  // namespace taston
