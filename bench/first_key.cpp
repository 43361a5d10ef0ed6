// first_key: the first key after a quiet stretch against a key while the device is open, for the
// program and for the floor of its stack (sdl_floor) in the same run, on the same server.
//   first_key TASTON SDL_FLOOR [pulse|pipewire|pipewire-pulse]
// Needs a PulseAudio server (bench/with_pulse.sh) or a PipeWire server (bench/with_pipewire.sh,
// with WITH_PIPEWIRE_PULSE=1 for pipewire-pulse) whose default sink is taston_line. The program is
// run with the pulseaudio driver named (its libpulse device), or on PipeWire with no driver named
// (as a user would: SDL's pipewire driver, or the libpulse device where pipewire-pulse listens)
// and again with SDL_AUDIODRIVER=pipewire; the floor with SDL's driver named. Each program is
// started on a terminal of its own (the time to its first screen is taken), its card screen taken
// with a key, then L is typed after each quiet stretch of kQuietMs: 1.5 s (the device still open
// from the key before), 3 s and 30 s (the device closed after its 2 s of silence). Each figure
// is the key to the first sample louder than 100 at the sink's monitor (ServerMonitor).
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "bench/server_monitor.h"

namespace {

using taston::bench::monotonic_us;
using taston::bench::sleep_ms;
using taston::bench::type_keys;

// The quiet before each press, in ms: three after 3 s, two after 30 s, the rest with the device
// open.
constexpr int kQuietMs[] = {3000, 1500, 1500,  30000, 1500, 1500, 3000,
                            1500, 1500, 30000, 1500,  1500, 3000, 1500};

struct Figures {
  double first_screen_ms = -1;
  std::map<int, std::vector<double>> by_quiet;  // quiet (ms) -> latencies (ms)
};

bool measure(const std::string& path, bool pipewire, const std::vector<std::string>& environment,
             Figures& figures) {
  taston::bench::ServerMonitor monitor(pipewire);
  sleep_ms(500);
  const std::string program = taston::bench::absolute_path(path);
  int terminal = -1;
  const std::int64_t started_us = monotonic_us();
  taston::bench::ChildProcess child = taston::bench::start_on_terminal(
      {program}, taston::bench::directory_of(program), environment, terminal);
  const std::int64_t first_screen_us = taston::bench::wait_for_text(terminal, "Soundkarte", 10000);
  std::thread screen([terminal] { taston::bench::drain_terminal(terminal); });
  sleep_ms(1000);
  type_keys(terminal, " ");  // the card screen
  std::vector<std::int64_t> pressed_us;
  for (int quiet_ms : kQuietMs) {
    sleep_ms(quiet_ms);
    type_keys(terminal, "L");
    pressed_us.push_back(monotonic_us());
  }
  sleep_ms(1500);
  type_keys(terminal, "\x1b");  // ESC
  taston::bench::wait_child(child);
  close(terminal);
  screen.join();
  sleep_ms(300);
  monitor.stop();
  if (first_screen_us < 0) {
    std::printf("%s: the first screen never came\n", path.c_str());
    return false;
  }
  figures.first_screen_ms = static_cast<double>(first_screen_us - started_us) / 1000.0;
  std::size_t from = 0;
  for (std::size_t i = 0; i < pressed_us.size(); ++i) {
    const std::optional<double> played_us = monitor.first_sound_after(pressed_us[i], from);
    if (!played_us) {
      std::printf("%s: press %zu: no sound heard\n", path.c_str(), i + 1);
      return false;
    }
    figures.by_quiet[kQuietMs[i]].push_back((*played_us - static_cast<double>(pressed_us[i])) /
                                            1000.0);
  }
  return true;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: first_key TASTON SDL_FLOOR [pulse|pipewire|pipewire-pulse]\n");
    return 2;
  }
  const std::string server = argc > 3 ? argv[3] : "pulse";
  const bool pipewire = server != "pulse";
  std::signal(SIGPIPE, SIG_IGN);
  const std::string named = pipewire ? "SDL_AUDIODRIVER=pipewire" : "SDL_AUDIODRIVER=pulseaudio";
  struct Row {
    std::string name, path;
    std::vector<std::string> environment;
    Figures figures;
  };
  std::vector<Row> rows;
  if (pipewire) {
    rows.push_back({server == "pipewire-pulse" ? "taston, no driver named (libpulse)"
                                               : "taston, no driver named",
                    argv[1],
                    {},
                    {}});
  }
  rows.push_back({"taston, " + named, argv[1], {named}, {}});
  rows.push_back({"floor, " + named, argv[2], {named}, {}});
  for (Row& row : rows) {
    if (!measure(row.path, pipewire, row.environment, row.figures)) return 1;
  }
  std::printf("%s, key to the first sample at the monitor (ms), median [each]\n",
              server == "pipewire-pulse" ? "PipeWire with pipewire-pulse"
              : pipewire                 ? "PipeWire"
                                         : "PulseAudio");
  std::printf("| | start-up to the first screen | device open | after 3 s | after 30 s |\n");
  std::printf("|---|---|---|---|---|\n");
  for (Row& row : rows) {
    Figures* figures = &row.figures;
    std::printf("| %s | %.1f |", row.name.c_str(), figures->first_screen_ms);
    for (int quiet_ms : {1500, 3000, 30000}) {
      const std::vector<double>& values = figures->by_quiet[quiet_ms];
      std::printf(" %.1f [", median(values));
      for (std::size_t i = 0; i < values.size(); ++i) {
        std::printf("%s%.1f", i ? ", " : "", values[i]);
      }
      std::printf("] |");
    }
    std::printf("\n");
  }
  return 0;
}
