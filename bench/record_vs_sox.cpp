// record_vs_sox: the built program's recording of all 24 sample slots (keys from a pipe, no
// sound device, the WAV at the chip's own rate) against sox writing a two-tone WAV of the same
// length at the same rate, side by side in the same run: each round runs the program on both
// chip paths and then sox, and the CPU time (user + system) and wall time of each is printed,
// with the medians at the end. The two paths' recordings must be the same file.
//   record_vs_sox TASTON [ROUNDS]   (TASTON.cfg beside TASTON; default 5 rounds)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "chip/rate.h"

namespace {

using namespace taston::bench;

struct Cost {
  double cpu_s;
  double wall_s;
};

// Runs argv to its end; its CPU and wall time. keys (if any) go to its standard input.
Cost run(const std::vector<std::string>& argv, const std::string& dir, const std::string& keys) {
  const std::int64_t start = monotonic_us();
  ChildProcess child = start_child(argv, dir, {}, !keys.empty(), false);
  if (!keys.empty()) {
    if (write(child.stdin_fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      std::perror("record_vs_sox: write");
      std::exit(2);
    }
    close(child.stdin_fd);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child.pid, &status, 0, &usage) != child.pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "record_vs_sox: %s did not end well\n", argv[0].c_str());
    std::exit(1);
  }
  const double wall = static_cast<double>(monotonic_us() - start) / 1e6;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime) + seconds(usage.ru_stime), wall};
}

// The length of a 16-bit mono WAV at the chip's rate, from its size (a 44-byte header).
double wav_seconds(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || st.st_size <= 44) {
    std::fprintf(stderr, "record_vs_sox: no recording at %s\n", path.c_str());
    std::exit(1);
  }
  return static_cast<double>(st.st_size - 44) / 2.0 / taston::kChipRateHz;
}

bool same_file(const std::string& a, const std::string& b) {
  const std::string command = "cmp -s '" + a + "' '" + b + "'";
  return std::system(command.c_str()) == 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: record_vs_sox TASTON [ROUNDS]\n");
    return 2;
  }
  const std::string taston = absolute_path(argv[1]);
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string dir = directory_of(taston);
  char work_template[] = "/tmp/record_vs_sox.XXXXXX";
  if (mkdtemp(work_template) == nullptr) {
    std::perror("record_vs_sox: mkdtemp");
    return 2;
  }
  const std::string work = work_template;
  // The card screen's key, then every slot's key, then ESC.
  const std::string keys = " 1234567890#+ABCDEFGHIJKL\033";
  const char* const names[] = {"taston --chip=skip", "taston --chip=full", "sox"};
  std::vector<double> cpu[3];
  std::vector<double> wall[3];
  double length_s = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int path = 0; path < 2; ++path) {
      const std::string wav = work + (path == 0 ? "/skip.wav" : "/full.wav");
      const Cost c =
          run({taston, path == 0 ? "--chip=skip" : "--chip=full", "--device=none", "-o", wav}, dir,
              keys);
      cpu[path].push_back(c.cpu_s);
      wall[path].push_back(c.wall_s);
      length_s = wav_seconds(wav);
    }
    if (!same_file(work + "/skip.wav", work + "/full.wav")) {
      std::fprintf(stderr, "record_vs_sox: the two paths' recordings differ\n");
      return 1;
    }
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.6f", length_s);
    const Cost c =
        run({"sox", "-r", std::to_string(taston::kChipRateHz), "-c", "1", "-n", work + "/sox.wav",
             "synth", duration, "sine", "697", "synth", duration, "sine", "mix", "1209"},
            work, "");
    cpu[2].push_back(c.cpu_s);
    wall[2].push_back(c.wall_s);
    std::printf("round %d:", round + 1);
    for (int i = 0; i < 3; ++i)
      std::printf("  %s %.3f s CPU, %.3f s wall", names[i], cpu[i].back(), wall[i].back());
    std::printf("\n");
  }
  std::printf("%.2f s of sound each (the 24 slots' recording, bit-identical on both paths)\n",
              length_s);
  for (int i = 0; i < 3; ++i) {
    std::printf("median %-20s %.3f s CPU, %.3f s wall\n", names[i], median(cpu[i]),
                median(wall[i]));
  }
  std::printf("sox's CPU time over the program's (skip): %.2f\n", median(cpu[2]) / median(cpu[0]));
  const std::string cleanup = "rm -rf '" + work + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
