/*
 * Runs a recorder as a child process and turns its raw output into samples that can be searched
 * for the onset of a sound. A reader thread appends the samples and each read's arrival time under
 * the mutex, and searches take the same mutex, so they can run while recording goes on. Stopping
 * the recorder is what ends the thread.
 */
#include "bench/server_monitor.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace taston::bench {

namespace {
constexpr int kMonitorRateHz = 48000;
constexpr int kLoud = 100;
}  // namespace

ServerMonitor::ServerMonitor(bool pipewire) {
  const std::vector<std::string> command =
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
  recorder_ = start_child(command, ".", {}, false, true);
  // Started last, since the thread reads recorder_'s descriptor at once.
  reader_ = std::thread([this] { record(); });
}

ServerMonitor::~ServerMonitor() { stop(); }

void ServerMonitor::stop() {
  if (recorder_.pid < 0) return;
  kill(recorder_.pid, SIGTERM);
  wait_child(recorder_);
  // The thread leaves its loop when the pipe ends, so the descriptor is closed after the join, not
  // under a running read.
  reader_.join();
  close(recorder_.stdout_fd);
}

void ServerMonitor::record() {
  std::vector<unsigned char> pending;
  unsigned char buffer[4096];
  for (;;) {
    const ssize_t n = read(recorder_.stdout_fd, buffer, sizeof buffer);
    if (n <= 0) return;
    // Taken before the lock, so that waiting for a search does not make the fragment look late.
    const std::int64_t now = monotonic_us();
    pending.insert(pending.end(), buffer, buffer + n);
    std::lock_guard lock(mutex_);
    std::size_t i = 0;
    // A read may split a sample: 4095 bytes give 2047 samples, and the odd byte stays in pending
    // for the next read.
    for (; i + 1 < pending.size(); i += 2) {
      samples_.push_back(static_cast<std::int16_t>(pending[i] | (pending[i + 1] << 8)));
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(i));
    fragments_.push_back({now, samples_.size()});
  }
}

std::optional<double> ServerMonitor::first_sound_after(std::int64_t after_us, std::size_t& from) {
  std::lock_guard lock(mutex_);
  for (const Fragment& f : fragments_) {
    if (f.end <= from) continue;
    if (f.arrived_us < after_us) {
      from = f.end;  // arrived before the key: the sound cannot be in it
      continue;
    }
    std::size_t i = from;
    while (i < f.end && std::abs(samples_[i]) <= kLoud) ++i;
    if (i < f.end) {
      from = i + kMonitorRateHz;
      // With end 96 and i 47, 48 samples follow, so the result is 1000 us before arrival.
      return static_cast<double>(f.arrived_us) -
             static_cast<double>(f.end - 1 - i) * 1e6 / kMonitorRateHz;
    }
    from = f.end;
  }
  return std::nullopt;
}

}  // namespace taston::bench
