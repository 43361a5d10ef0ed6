// start_under_load: the first sequences after the program's start, heard at the sound server and
// in the program's recording.
//   start_under_load TASTON RUNS [pulse|pipewire] [OPTION...]   (the options go to TASTON)
// Needs a server whose default sink is taston_line (bench/start_under_load.sh starts one, and the
// load beside it). Each run records the sink's monitor (parec, pw-record) in 1 ms fragments,
// starts TASTON on a terminal of its own with its recording (-o) in a scratch directory (SDL's
// pulseaudio driver named, or no driver named with PipeWire), types a space at the card screen and
// L (slot 24: "112") 1.5 s, 3.0 s, 4.5 s and 6.0 s after the program's start, and ESC 1.5 s after
// the last. Per press: the key to the first sample louder than 100 at the monitor (as
// key_to_sound); the presses' spacing at the monitor and in the recording (each press's first
// loud sample after 0.3 s of quiet); where the recording places each press against the run's
// start (the program's start is the recording's sample 0, so a recording that lacks the run's
// first stretch places them early) and each sequence's length there; the recording's length against
// the run's wall time.
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "bench/server_monitor.h"
#include "testing/wav_file.h"

namespace {

using taston::bench::monotonic_us;
using taston::bench::sleep_ms;
using taston::bench::type_keys;

constexpr int kPresses = 4;
constexpr int kSpacingMs = 1500;
constexpr int kLoud = 100;

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

// The first loud sample of each sound that follows 0.3 s of quiet (the recording's own numbering).
std::vector<std::int64_t> onsets(const std::vector<std::int16_t>& samples, int rate_hz) {
  std::vector<std::int64_t> found;
  std::int64_t last_loud = -rate_hz;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) <= kLoud) continue;
    const auto at = static_cast<std::int64_t>(i);
    if (at - last_loud >= rate_hz * 3 / 10) found.push_back(at);
    last_loud = at;
  }
  return found;
}

// From a sound's first loud sample to its last before 0.3 s of quiet: a sequence's
// length, which grows where the time line moved on for a stall in it.
double sound_length_ms(const std::vector<std::int16_t>& samples, std::int64_t from, int rate_hz) {
  std::int64_t last = from;
  for (auto i = static_cast<std::size_t>(from); i < samples.size(); ++i) {
    const auto at = static_cast<std::int64_t>(i);
    if (at - last >= rate_hz * 3 / 10) break;
    if (std::abs(samples[i]) > kLoud) last = at;
  }
  return static_cast<double>(last - from) * 1e3 / rate_hz;
}

bool run_once(int run, const std::string& program, bool pipewire, int monitor_lead_ms,
              const std::vector<std::string>& options, const std::string& dir) {
  taston::bench::ServerMonitor monitor(pipewire);
  sleep_ms(monitor_lead_ms);
  const std::string wav = dir + "/run" + std::to_string(run) + ".wav";
  const std::string errors = dir + "/run" + std::to_string(run) + ".stderr";
  unlink(wav.c_str());
  // Through a shell, so that the program's standard error is kept.
  std::vector<std::string> command{"sh",    "-c", "exec \"$0\" \"$@\" 2>'" + errors + "'",
                                   program, "-o", wav};
  command.insert(command.end(), options.begin(), options.end());
  const std::string load_before = load_average();
  int terminal = -1;
  const std::int64_t started_us = monotonic_us();
  taston::bench::ChildProcess child = taston::bench::start_on_terminal(
      command, taston::bench::directory_of(program),
      pipewire ? std::vector<std::string>{}
               : std::vector<std::string>{"SDL_AUDIODRIVER=pulseaudio"},
      terminal);
  const std::int64_t first_screen_us = taston::bench::wait_for_text(terminal, "Soundkarte", 10000);
  std::thread screen([terminal] { taston::bench::drain_terminal(terminal); });
  type_keys(terminal, " ");  // the card screen
  std::vector<std::int64_t> pressed_us;
  for (int i = 1; i <= kPresses; ++i) {
    const std::int64_t due_us = started_us + std::int64_t{i} * kSpacingMs * 1000;
    while (monotonic_us() < due_us) sleep_ms(1);
    type_keys(terminal, "L");
    pressed_us.push_back(monotonic_us());
  }
  sleep_ms(kSpacingMs);
  type_keys(terminal, "\x1b");  // ESC
  const int status = taston::bench::wait_child(child);
  const std::int64_t ended_us = monotonic_us();
  close(terminal);
  screen.join();
  sleep_ms(300);
  monitor.stop();

  std::printf("run %d (load %s): exit %d, start-up to the first screen %.1f ms\n", run,
              load_before.c_str(), status,
              first_screen_us < 0 ? -1.0 : static_cast<double>(first_screen_us - started_us) / 1e3);
  std::vector<double> played_us;
  std::size_t from = 0;
  for (std::int64_t t : pressed_us) {
    const std::optional<double> played = monitor.first_sound_after(t, from);
    played_us.push_back(played ? *played : -1.0);
  }
  std::vector<std::int16_t> samples;
  int rate_hz = 0;
  const bool recorded = taston::test::read_mono_wav(wav, samples, rate_hz);
  const std::vector<std::int64_t> heard =
      recorded ? onsets(samples, rate_hz) : std::vector<std::int64_t>{};
  for (int i = 0; i < kPresses; ++i) {
    const double pressed_at_ms = static_cast<double>(pressed_us[i] - started_us) / 1e3;
    std::printf("  press %d at %.1f ms: monitor ", i + 1, pressed_at_ms);
    if (played_us[i] < 0) {
      std::printf("nothing");
    } else {
      std::printf("+%.1f ms", (played_us[i] - static_cast<double>(pressed_us[i])) / 1e3);
      if (i > 0 && played_us[i - 1] >= 0) {
        std::printf(" (%.3f s after the last)", (played_us[i] - played_us[i - 1]) / 1e6);
      }
    }
    std::printf("; recording ");
    if (static_cast<std::size_t>(i) >= heard.size()) {
      std::printf("nothing\n");
      continue;
    }
    const double at_ms = static_cast<double>(heard[i]) * 1e3 / rate_hz;
    std::printf("at %.1f ms (%+.1f ms from the press)", at_ms, at_ms - pressed_at_ms);
    if (i > 0) {
      std::printf(" (%.3f s after the last)",
                  static_cast<double>(heard[i] - heard[i - 1]) / rate_hz);
    }
    std::printf(", lasting %.1f ms", sound_length_ms(samples, heard[i], rate_hz));
    std::printf("\n");
  }
  const double wall_s = static_cast<double>(ended_us - started_us) / 1e6;
  const double length_s = recorded ? static_cast<double>(samples.size()) / rate_hz : 0.0;
  std::printf("  recording %.3f s of a run of %.3f s (%.3f s fewer), %zu sounds in it\n", length_s,
              wall_s, wall_s - length_s, heard.size());
  std::ifstream said(errors);
  for (std::string line; std::getline(said, line);) {
    if (line.rfind("DBG", 0) != 0) std::printf("  stderr: %s\n", line.c_str());
  }
  return first_screen_us >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: start_under_load TASTON RUNS [pulse|pipewire] [OPTION...]\n");
    return 2;
  }
  const int runs = std::atoi(argv[2]);
  int first_option = 3;
  bool pipewire = false;
  if (argc > 3 && (std::string(argv[3]) == "pipewire" || std::string(argv[3]) == "pulse")) {
    pipewire = std::string(argv[3]) == "pipewire";
    first_option = 4;
  }
  std::vector<std::string> options;
  for (int i = first_option; i < argc; ++i) options.emplace_back(argv[i]);
  std::signal(SIGPIPE, SIG_IGN);
  char scratch[] = "/tmp/start_under_load.XXXXXX";
  if (mkdtemp(scratch) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const std::string program = taston::bench::absolute_path(argv[1]);
  // How long the monitor records before the program starts (MONITOR_LEAD_MS, 500 unless given).
  const char* lead = std::getenv("MONITOR_LEAD_MS");
  const int monitor_lead_ms = lead != nullptr ? std::atoi(lead) : 500;
  for (int run = 1; run <= runs; ++run) {
    if (!run_once(run, program, pipewire, monitor_lead_ms, options, scratch)) return 1;
  }
  if (std::getenv("KEEP_WORK") == nullptr) {
    if (std::system(("rm -rf '" + std::string(scratch) + "'").c_str()) != 0) return 1;
  } else {
    std::printf("kept %s\n", scratch);
  }
  return 0;
}
