// time_line_bench: 100 symbols played in real time (the program's own playback, console and time
// line on the machine's clock, the emulated card, the recording made from the stamped writes).
// Prints the recording's error against the timing reference (every sample compared) and how late
// on the real clock each register write was made, i.e. the lag of the wait before it: median and
// worst.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "audio/sample_stream.h"
#include "audio/sync_renderer.h"
#include "config/environment.h"
#include "config/tables.h"
#include "console/console.h"
#include "console/key_source.h"
#include "console/screen.h"
#include "fm/chip.h"
#include "fm/playback.h"
#include "main/card_screens.h"
#include "main/console_play_host.h"
#include "ports/emulated_card.h"
#include "testing/map_environment.h"
#include "testing/recording_bus.h"
#include "testing/sample_buffer.h"
#include "testing/scripted_keys.h"
#include "testing/slot_tables.h"
#include "testing/timing_reference.h"
#include "time/clock.h"
#include "time/time_line.h"

namespace taston {
namespace {
using namespace taston::test;

// Passes writes on and notes how far the real clock had gone past each one's stamp.
class LagProbe final : public RegisterSink {
 public:
  LagProbe(RegisterSink& inner, const TimeLine& line) : inner_(inner), line_(line) {}
  void write_register(std::int64_t time_us, std::uint8_t reg, std::uint8_t value) override {
    lags_us.push_back(line_.real_now_us() - time_us);
    inner_.write_register(time_us, reg, value);
  }
  std::vector<std::int64_t> lags_us;

 private:
  RegisterSink& inner_;
  const TimeLine& line_;
};

int run() {
  SteadyClock clock;
  TimeLine line(clock, true);
  ScriptedKeys keys{' '};
  Screen screen(Screen::kMaxColumns);
  Console con(screen, keys, line);
  SampleBuffer sound;
  SyncRenderer renderer(sound);
  LagProbe probe(renderer, line);
  EmulatedCard card(line, probe, std::nullopt);
  test::RecordingBus bus(card, line);
  ConsolePlayHost host(con);
  FmChip chip(bus, host);
  MapEnvironment env;
  vor(chip.table);
  initon(chip, con, env);
  const std::size_t setup_writes = probe.lags_us.size();

  const std::string symbols = "123A456B789C*0#D";
  std::vector<std::string> rows = {"", "", ""};
  for (int n = 0; n < 100; ++n) rows[n / 35].push_back(symbols[n % symbols.size()]);
  ConfigTables tables = tables_with_row(1, rows[0]);
  for (std::size_t r = 1; r < rows.size(); ++r) put_row(tables, r + 1, rows[r]);
  const std::vector<TimedWrite> setup = bus.register_writes();
  const std::int64_t start_us = line.now_us();
  std::printf("playing 100 symbols in real time (%.1f s)...\n", 100 * 0.21);
  for (std::size_t r = 0; r < rows.size(); ++r)
    tonausg(chip, tables, static_cast<std::uint8_t>(r + 1));
  const std::int64_t end_us = line.now_us();
  renderer.render_until_us(end_us + 100000);

  std::vector<TimedWrite> expected = setup;
  std::vector<std::int64_t> key_on_us;
  std::int64_t t = start_us;
  for (const std::string& row : rows) {
    t = timing::append_sequence(expected, t, row, {100, 100, 1000}, chip.table, &key_on_us);
  }
  const std::vector<std::int16_t>& recorded = sound.samples();
  const std::vector<std::int16_t> reference = timing::render(expected, recorded.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < recorded.size(); ++i) differing += recorded[i] != reference[i];
  std::printf(
      "time line: %zu key-ons; the recording (%zu samples) differs from the timing "
      "reference in %zu samples%s\n",
      key_on_us.size(), recorded.size(), differing,
      t == end_us ? "" : " (and the sequences ended at another time)");

  std::vector<std::int64_t> lags(probe.lags_us.begin() + static_cast<std::ptrdiff_t>(setup_writes),
                                 probe.lags_us.end());
  std::sort(lags.begin(), lags.end());
  std::printf("wall-clock lag of the waits over %zu writes: median %lld us, worst %lld us\n",
              lags.size(), static_cast<long long>(lags[lags.size() / 2]),
              static_cast<long long>(lags.back()));
  return differing == 0 && t == end_us ? 0 : 1;
}

}  // namespace
}  // namespace taston

int main() { return taston::run(); }
