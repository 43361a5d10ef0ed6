// cpu_share: the CPU time the program takes, as a share of the wall time, idle at its prompt and
// while it plays about 30 s of sequences through the sound device; once with our own chip core
// (the default, --chip=skip) and once with the library synthesizing every sample (--chip=full).
// With SOUND_SERVER_PIDS set (bench/with_pulse.sh and bench/with_pipewire.sh set it), the sound
// server's processes over the same stretches too.
//   cpu_share TASTON [pulse|pipewire]
// Needs a sound device SDL can open (bench/with_pulse.sh sets up a private PulseAudio server;
// with pipewire no driver is named). The program runs on a terminal of its own, so its waits are
// real. Reads utime + stime from /proc/PID/stat, and how often the main thread and the sound
// output's woke (their voluntary context switches: each sleep that ended) from /proc/PID/task.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_output.h"
#include "bench/child_process.h"

namespace {

using taston::bench::monotonic_us;
using taston::bench::sleep_ms;
using taston::bench::type_keys;

// utime + stime of a process, in seconds.
double cpu_s(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold spaces: the fields are counted from after its closing ')'.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long utime = 0;
  long long stime = 0;
  for (int n = 3; fields >> field; ++n) {
    if (n == 14) utime = std::stoll(field);
    if (n == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// How many times a thread of the process has given up the processor to wait.
long long thread_waits(pid_t pid, const std::string& task) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + task + "/status");
  const std::string key = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size()));
  }
  return 0;
}

long long main_thread_waits(pid_t pid) { return thread_waits(pid, std::to_string(pid)); }

// The same for the sound output's thread, found by its name (0 while there is none).
long long sound_thread_waits(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == taston::SoundOutput::kKeeperThreadName)
      return thread_waits(pid, task.path().filename());
  }
  return 0;
}

// The sound server's processes, from SOUND_SERVER_PIDS.
std::vector<pid_t> server_pids() {
  std::vector<pid_t> pids;
  if (const char* listed = std::getenv("SOUND_SERVER_PIDS"); listed != nullptr) {
    std::istringstream in(listed);
    for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  }
  return pids;
}

double servers_cpu_s(const std::vector<pid_t>& pids) {
  double sum = 0.0;
  for (pid_t pid : pids) sum += cpu_s(pid);
  return sum;
}

void report(const char* what, pid_t pid, int ms) {
  const std::vector<pid_t> servers = server_pids();
  const double cpu_before = cpu_s(pid);
  const long long waits_before = main_thread_waits(pid);
  const long long sound_waits_before = sound_thread_waits(pid);
  const double server_before = servers_cpu_s(servers);
  const std::int64_t wall_before = monotonic_us();
  sleep_ms(ms);
  const double cpu = cpu_s(pid) - cpu_before;
  const double server = servers_cpu_s(servers) - server_before;
  const double wall = static_cast<double>(monotonic_us() - wall_before) / 1e6;
  const double waits = static_cast<double>(main_thread_waits(pid) - waits_before);
  const double sound_waits = static_cast<double>(sound_thread_waits(pid) - sound_waits_before);
  std::printf(
      "%s: %.2f s of CPU in %.2f s: %.2f %%; the main thread woke %.1f times a second, the sound "
      "output's %.1f",
      what, cpu, wall, 100.0 * cpu / wall, waits / wall, sound_waits / wall);
  if (!servers.empty()) std::printf("; the server %.2f %%", 100.0 * server / wall);
  std::printf("\n");
}

// One run of the program on the chip path given by its option: idle at the prompt with the
// device open, then playing.
bool measure(const std::string& program, const char* chip_option, bool pipewire) {
  std::printf("%s:\n", chip_option);
  int terminal = -1;
  taston::bench::ChildProcess taston = taston::bench::start_on_terminal(
      {program, chip_option}, taston::bench::directory_of(program),
      pipewire ? std::vector<std::string>{}
               : std::vector<std::string>{"SDL_AUDIODRIVER=pulseaudio"},
      terminal);
  std::thread screen([terminal] { taston::bench::drain_terminal(terminal); });
  sleep_ms(3000);
  type_keys(terminal, " ");
  // The chip set up, then silent: the device closes after 2 s.
  sleep_ms(3000);
  report("  idle at the prompt", taston.pid, 10000);
  // Slot 1 holds ten symbols (100 ms tones, 100 ms silence after each): 2.11 s a key, fourteen
  // keys typed ahead.
  type_keys(terminal, std::string(14, '1'));
  report("  playing 29.5 s of sequences", taston.pid, 29500);
  type_keys(terminal, "\x1b");
  const int status = taston::bench::wait_child(taston);
  close(terminal);
  screen.join();
  return status == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: cpu_share TASTON [pulse|pipewire]\n");
    return 2;
  }
  const bool pipewire = argc == 3 && std::string(argv[2]) == "pipewire";
  std::signal(SIGPIPE, SIG_IGN);
  const std::string program = taston::bench::absolute_path(argv[1]);
  // Both chip paths in the same run: our own core (the default) and the library in full.
  const bool skip_ok = measure(program, "--chip=skip", pipewire);
  const bool full_ok = measure(program, "--chip=full", pipewire);
  return skip_ok && full_ok ? 0 : 1;
}
