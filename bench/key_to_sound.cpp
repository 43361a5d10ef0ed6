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
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"

namespace {

using taston::bench::monotonic_us;
using taston::bench::sleep_ms;
using taston::bench::type_keys;

constexpr int kMonitorRateHz = 48000;
constexpr int kLoud = 100;

struct Fragment {
  std::int64_t arrived_us;
  std::size_t end;  // index after its last sample
};

struct Monitor {
  std::mutex mutex;
  std::vector<std::int16_t> samples;
  std::vector<Fragment> fragments;
};

void record(int fd, Monitor& monitor) {
  std::vector<unsigned char> pending;
  unsigned char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    const std::int64_t now = monotonic_us();
    pending.insert(pending.end(), buffer, buffer + n);
    std::lock_guard lock(monitor.mutex);
    std::size_t i = 0;
    for (; i + 1 < pending.size(); i += 2) {
      monitor.samples.push_back(static_cast<std::int16_t>(pending[i] | (pending[i + 1] << 8)));
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(i));
    monitor.fragments.push_back({now, monitor.samples.size()});
  }
}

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

  const std::vector<std::string> monitor_command =
      pipewire ? std::vector<std::string>{"pw-record",
                                          "--target",
                                          "taston_line",
                                          "-P",
                                          "{ stream.capture.sink=true }",
                                          "--rate",
                                          "48000",
                                          "--channels",
                                          "1",
                                          "--format",
                                          "s16",
                                          "--latency",
                                          "1ms",
                                          "-"}
               : std::vector<std::string>{"parec",           "-d",           "taston_line.monitor",
                                          "--rate=48000",    "--channels=1", "--format=s16le",
                                          "--latency-msec=1"};
  taston::bench::ChildProcess parec =
      taston::bench::start_child(monitor_command, ".", {}, false, true);
  Monitor monitor;
  std::thread recorder([&] { record(parec.stdout_fd, monitor); });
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
  kill(parec.pid, SIGTERM);
  taston::bench::wait_child(parec);
  recorder.join();

  if (first_screen_us < 0) {
    std::printf("the first screen never came\n");
    return 1;
  }
  std::printf("start-up to the first screen: %.1f ms\n",
              static_cast<double>(first_screen_us - started_us) / 1000.0);
  std::vector<double> latencies_ms;
  std::vector<double> idle_latencies_ms;
  std::lock_guard lock(monitor.mutex);
  std::size_t from = 0;  // the first sample not yet looked at
  for (std::int64_t t : pressed_us) {
    bool found = false;
    for (const Fragment& f : monitor.fragments) {
      if (f.end <= from) continue;
      if (f.arrived_us < t) {
        from = f.end;  // arrived before the key: the sound cannot be in it
        continue;
      }
      std::size_t i = from;
      while (i < f.end && std::abs(monitor.samples[i]) <= kLoud) ++i;
      if (i < f.end) {
        const double played_us = static_cast<double>(f.arrived_us) -
                                 static_cast<double>(f.end - 1 - i) * 1e6 / kMonitorRateHz;
        latencies_ms.push_back((played_us - static_cast<double>(t)) / 1000.0);
        if (after_idle[latencies_ms.size() - 1]) idle_latencies_ms.push_back(latencies_ms.back());
        from = i + kMonitorRateHz;  // past this press's sound
        found = true;
        break;
      }
      from = f.end;
    }
    if (!found) {
      std::printf("press at %lld us: no sound heard\n", static_cast<long long>(t));
      return 1;
    }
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
