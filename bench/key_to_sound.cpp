// key_to_sound: from a key press to the first sample of its sound at the sound server.
//   key_to_sound TASTON [PRESSES [pulse|pipewire] [OPTION...]]   (the options go to TASTON, e.g.
//   --chip=full)
// Needs a PulseAudio server (bench/with_pulse.sh) or a PipeWire server (bench/with_pipewire.sh)
// whose default sink is taston_line. Records the sink's monitor (parec, pw-record) in 1 ms
// fragments, starts TASTON on a terminal of its own (the device on, its waits real; SDL's
// pulseaudio driver named, or no driver named with PipeWire, which the program then finds
// itself), and types L (slot 24: "112") every 1.5 s, every fifth press (the first included)
// after 3 s at the prompt instead, so that the device has been closed and opens again for it.
// For each press it takes the first sample louder than 100 in the monitor's stream; that sample
// was played no later than its fragment arrived, less the samples after it in the fragment.
// Prints each latency, the median and the worst, of all presses and of those after the idle; and
// the time from the program's start to its first screen (the card screen, drawn with the device
// open).
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "bench/server_monitor.h"

namespace {

using taston::bench::monotonic_us;
using taston::bench::sleep_ms;
using taston::bench::type_keys;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: key_to_sound TASTON [PRESSES [pulse|pipewire] [OPTION...]]\n");
    return 2;
  }
  const int presses = argc > 2 ? std::atoi(argv[2]) : 20;
  int first_option = 3;
  bool pipewire = false;
  if (argc > 3 && (std::string(argv[3]) == "pipewire" || std::string(argv[3]) == "pulse")) {
    pipewire = std::string(argv[3]) == "pipewire";
    first_option = 4;
  }
  std::signal(SIGPIPE, SIG_IGN);

  taston::bench::ServerMonitor monitor(pipewire);
  sleep_ms(500);

  const std::string program = taston::bench::absolute_path(argv[1]);
  std::vector<std::string> command{program};
  for (int i = first_option; i < argc; ++i) command.emplace_back(argv[i]);
  int terminal = -1;
  const std::int64_t started_us = monotonic_us();
  taston::bench::ChildProcess taston = taston::bench::start_on_terminal(
      command, taston::bench::directory_of(program),
      pipewire ? std::vector<std::string>{}
               : std::vector<std::string>{"SDL_AUDIODRIVER=pulseaudio"},
      terminal);
  const std::int64_t first_screen_us = taston::bench::wait_for_text(terminal, "Soundkarte", 10000);
  std::thread screen([terminal] { taston::bench::drain_terminal(terminal); });
  sleep_ms(1000);
  type_keys(terminal, " ");  // the card screen
  sleep_ms(1000);
  std::vector<std::int64_t> pressed_us;
  std::vector<bool> after_idle;
  for (int i = 0; i < presses; ++i) {
    after_idle.push_back(i % 5 == 0);
    if (after_idle.back()) sleep_ms(3000);
    type_keys(terminal, "L");
    pressed_us.push_back(monotonic_us());
    sleep_ms(1500);
  }
  type_keys(terminal, "\x1b");  // ESC
  taston::bench::wait_child(taston);
  close(terminal);
  screen.join();
  sleep_ms(300);
  monitor.stop();

  if (first_screen_us < 0) {
    std::printf("the first screen never came\n");
    return 1;
  }
  std::printf("start-up to the first screen: %.1f ms\n",
              static_cast<double>(first_screen_us - started_us) / 1000.0);
  std::vector<double> latencies_ms;
  std::vector<double> idle_latencies_ms;
  std::size_t from = 0;  // the first sample not yet looked at
  for (std::int64_t t : pressed_us) {
    const std::optional<double> played_us = monitor.first_sound_after(t, from);
    if (!played_us) {
      std::printf("press at %lld us: no sound heard\n", static_cast<long long>(t));
      return 1;
    }
    latencies_ms.push_back((*played_us - static_cast<double>(t)) / 1000.0);
    if (after_idle[latencies_ms.size() - 1]) idle_latencies_ms.push_back(latencies_ms.back());
    std::printf("press %zu: %.1f ms%s\n", latencies_ms.size(), latencies_ms.back(),
                after_idle[latencies_ms.size() - 1] ? " (after 3 s at the prompt)" : "");
  }
  const auto summary = [](const char* what, std::vector<double> sorted) {
    std::sort(sorted.begin(), sorted.end());
    std::printf("key to sound over %zu %s: median %.1f ms, worst %.1f ms\n", sorted.size(), what,
                sorted[sorted.size() / 2], sorted.back());
  };
  summary("presses", latencies_ms);
  summary("presses after 3 s at the prompt", idle_latencies_ms);
  return 0;
}
