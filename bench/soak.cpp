// soak: what the program holds after many sequences, each after a pause long enough for the sound
// device to close, to see whether anything grows per cycle.
//   soak TASTON [CYCLES [device|rig]]
// Needs a PulseAudio server whose default sink is taston_line (bench/with_pulse.sh). Starts
// TASTON on a terminal of its own (SDL's pulseaudio driver, a recording in a directory of its
// own) and types L (slot 24: "112", 0.6 s) once a cycle, then waits until the device has closed
// (2 s after the tone: SDL's audio thread gone) and 300 ms more; the next press opens it again.
// With `rig`, a rigctld of its own (Hamlib's dummy rig, PTT by CAT) keys the transmitter around
// each sequence and is killed and started again on the same port before every press, so that
// each sequence opens the rig anew on the same handle. At the end of each cycle (device closed)
// it reads /proc/PID: VmRSS, VmHWM, open descriptors, threads, memory mappings and CPU time;
// prints them every tenth cycle, then the growth per cycle fitted (least squares) over the cycles
// after the first tenth, and what that comes to over a year of one sequence a minute.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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

using taston::bench::sleep_ms;
using taston::bench::type_keys;

struct Sample {
  double rss_kb = 0;
  double hwm_kb = 0;
  double fds = 0;
  double threads = 0;
  double maps = 0;
  double cpu_s = 0;
  int sound_threads = 0;
};

std::string proc(pid_t pid) { return "/proc/" + std::to_string(pid); }

double status_kb(pid_t pid, const std::string& key) {
  std::ifstream in(proc(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size()));
  }
  return 0;
}

double entries(const std::string& dir) {
  double n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

double lines(const std::string& file) {
  std::ifstream in(file);
  double n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

double cpu_s(pid_t pid) {
  std::ifstream in(proc(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold spaces: the fields are counted from after its closing ')'.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long ticks = 0;
  for (int n = 3; fields >> field; ++n) {
    if (n == 14 || n == 15) ticks += std::stoll(field);
    if (n == 15) break;
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// How many of the process's threads have a name that starts with prefix.
int threads_named(pid_t pid, const std::string& prefix) {
  int n = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(proc(pid) + "/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind(prefix, 0) == 0) ++n;
  }
  return n;
}

int sound_threads(pid_t pid) { return threads_named(pid, taston::SoundOutput::kKeeperThreadName); }

// SDL's audio thread runs while the device is open.
bool device_open(pid_t pid) { return threads_named(pid, "SDLAudio") > 0; }

// Waits until the device has closed (at most timeout_ms): how long that took, or -1.
int wait_for_close(pid_t pid, int timeout_ms) {
  const std::int64_t start_us = taston::bench::monotonic_us();
  for (;;) {
    const int waited_ms = static_cast<int>((taston::bench::monotonic_us() - start_us) / 1000);
    if (!device_open(pid)) return waited_ms;
    if (waited_ms > timeout_ms) return -1;
    sleep_ms(50);
  }
}

Sample sample(pid_t pid) {
  Sample s;
  s.rss_kb = status_kb(pid, "VmRSS:");
  s.hwm_kb = status_kb(pid, "VmHWM:");
  s.fds = entries(proc(pid) + "/fd");
  s.threads = entries(proc(pid) + "/task");
  s.maps = lines(proc(pid) + "/maps");
  s.cpu_s = cpu_s(pid);
  s.sound_threads = sound_threads(pid);
  return s;
}

// The least-squares slope of ys against their index.
double slope(const std::vector<double>& ys) {
  const double n = static_cast<double>(ys.size());
  if (n < 2) return 0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < ys.size(); ++i) {
    const double x = static_cast<double>(i);
    sx += x;
    sy += ys[i];
    sxx += x * x;
    sxy += x * ys[i];
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("free port");
    std::exit(2);
  }
  close(fd);
  return ntohs(address.sin_port);
}

bool listening(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// A rigctld of our own on the port, answering once this returns.
taston::bench::ChildProcess start_rigctld(int port) {
  taston::bench::ChildProcess rigctld = taston::bench::start_child(
      {"rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", std::to_string(port)}, ".", {},
      false, false);
  for (int i = 0; i < 100 && !listening(port); ++i) sleep_ms(20);
  if (!listening(port)) {
    std::fprintf(stderr, "rigctld did not start on port %d\n", port);
    std::exit(2);
  }
  return rigctld;
}

void stop_rigctld(taston::bench::ChildProcess& rigctld) {
  kill(rigctld.pid, SIGTERM);
  taston::bench::wait_child(rigctld);
}

void print_fit(const char* what, const char* unit, const std::vector<double>& ys, double per_year) {
  const double per_cycle = slope(ys);
  std::printf("  %-10s %+12.4f %s/cycle  %+14.1f %s/year (first %.0f, last %.0f)\n", what,
              per_cycle, unit, per_cycle * per_year, unit, ys.front(), ys.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: soak TASTON [CYCLES [device|rig]]\n");
    return 2;
  }
  const int cycles = argc > 2 ? std::atoi(argv[2]) : 200;
  const bool with_rig = argc > 3 && std::string(argv[3]) == "rig";
  std::signal(SIGPIPE, SIG_IGN);
  const std::string program = taston::bench::absolute_path(argv[1]);

  char work_template[] = "/tmp/taston-soak-XXXXXX";
  const char* work = mkdtemp(work_template);
  if (work == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const std::string recording = std::string(work) + "/soak.wav";

  const int port = with_rig ? free_port() : 0;
  taston::bench::ChildProcess rigctld;
  if (with_rig) rigctld = start_rigctld(port);
  std::vector<std::string> args{program};
  if (with_rig) {
    args.insert(args.end(), {"-m", "2", "-r", "127.0.0.1:" + std::to_string(port)});
  }

  int terminal = -1;
  taston::bench::ChildProcess taston = taston::bench::start_on_terminal(
      args, taston::bench::directory_of(program),
      {"SDL_AUDIODRIVER=pulseaudio", "TASTON_WAV=" + recording}, terminal);
  std::thread screen([terminal] { taston::bench::drain_terminal(terminal); });
  sleep_ms(3000);
  type_keys(terminal, " ");
  sleep_ms(1000);
  if (wait_for_close(taston.pid, 15000) < 0) {
    std::fprintf(stderr, "the device did not close after the set-up\n");
    return 1;
  }

  std::printf("%s, %d cycles of key L until the device closed%s\n", program.c_str(), cycles,
              with_rig ? ", rigctld restarted before each press" : "");
  std::printf("%6s %9s %9s %5s %7s %5s %8s %5s %8s %12s\n", "cycle", "RSS kB", "HWM kB", "fds",
              "threads", "maps", "CPU s", "sound", "close ms", "WAV bytes");
  std::vector<Sample> samples;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    if (with_rig) {
      stop_rigctld(rigctld);
      rigctld = start_rigctld(port);
    }
    type_keys(terminal, "L");
    sleep_ms(700);
    const int playing_sound_threads = sound_threads(taston.pid);
    const int close_ms = wait_for_close(taston.pid, 15000);
    if (kill(taston.pid, 0) != 0 || close_ms < 0) {
      std::fprintf(stderr, "cycle %d: %s\n", cycle,
                   close_ms < 0 ? "the device did not close" : "the program ended");
      return 1;
    }
    sleep_ms(300);
    samples.push_back(sample(taston.pid));
    const Sample& s = samples.back();
    if (cycle == 1 || cycle % 10 == 0 || cycle == cycles) {
      std::error_code error;
      const auto wav_bytes = std::filesystem::file_size(recording, error);
      std::printf("%6d %9.0f %9.0f %5.0f %7.0f %5.0f %8.2f %2d/%d %8d %12llu\n", cycle, s.rss_kb,
                  s.hwm_kb, s.fds, s.threads, s.maps, s.cpu_s, playing_sound_threads,
                  s.sound_threads, 700 + close_ms,
                  error ? 0ULL : static_cast<unsigned long long>(wav_bytes));
      std::fflush(stdout);
    }
  }

  type_keys(terminal, "\x1b");
  const int status = taston::bench::wait_child(taston);
  close(terminal);
  screen.join();
  if (with_rig) stop_rigctld(rigctld);
  std::filesystem::remove_all(work);

  // The first tenth (at least 5 cycles) settles the allocator's pools and the libraries' caches.
  const std::size_t warm_up = std::max<std::size_t>(5, samples.size() / 10);
  if (samples.size() < warm_up + 2) {
    std::printf("too few cycles to fit\n");
    return status == 0 ? 0 : 1;
  }
  auto column = [&](double Sample::*field) {
    std::vector<double> ys;
    for (std::size_t i = warm_up; i < samples.size(); ++i) ys.push_back(samples[i].*field);
    return ys;
  };
  const double per_year = 365.0 * 24 * 60;  // one sequence a minute
  std::printf("growth after cycle %zu (least squares), and over a year of one a minute:\n",
              warm_up);
  std::vector<double> rss = column(&Sample::rss_kb);
  for (double& kb : rss) kb *= 1024;
  std::vector<double> hwm = column(&Sample::hwm_kb);
  for (double& kb : hwm) kb *= 1024;
  print_fit("VmRSS", "bytes", rss, per_year);
  print_fit("VmHWM", "bytes", hwm, per_year);
  print_fit("fds", "fds", column(&Sample::fds), per_year);
  print_fit("threads", "threads", column(&Sample::threads), per_year);
  print_fit("mappings", "maps", column(&Sample::maps), per_year);
  const std::vector<double> cpu = column(&Sample::cpu_s);
  std::printf("  CPU        %.2f ms/cycle\n", 1000.0 * slope(cpu));
  std::printf("exit status %d\n", status);
  return status == 0 ? 0 : 1;
}
