// server_controls: what a PulseAudio-protocol server (PulseAudio itself, or PipeWire through
// pipewire-pulse) gives a client that drives it with libpulse's asynchronous API, the controls a
// sound path needs to survive stalls: how long a connection and a stream take to open (and to
// open again), how much sound it takes ahead of time (a whole tone queued at its key-on), whether
// queued sound can be taken back (flush) and a stream held without closing it (cork), and the
// latency it reports.
//   server_controls [ROUNDS]   (the server as the environment names it: bench/with_pulse.sh)
// Prints one line per figure, the median and the worst of ROUNDS (5) rounds.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRateHz = 49716;
constexpr std::uint32_t kQueueBytes = kRateHz * 2 * 2;  // two seconds of 16-bit mono

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

struct Session {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
};

void signal_loop(void* loop) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}
void on_context(pa_context*, void* loop) { signal_loop(loop); }
void on_stream(pa_stream*, void* loop) { signal_loop(loop); }
void on_success(pa_stream*, int, void* loop) { signal_loop(loop); }

// Waits (the loop locked) for an operation to finish; false if it failed.
bool wait_for(Session& s, pa_operation* operation) {
  if (operation == nullptr) return false;
  while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
    pa_threaded_mainloop_wait(s.loop);
  pa_operation_unref(operation);
  return true;
}

bool connect(Session& s) {
  s.loop = pa_threaded_mainloop_new();
  s.context = pa_context_new(pa_threaded_mainloop_get_api(s.loop), "server_controls");
  pa_context_set_state_callback(s.context, on_context, s.loop);
  pa_threaded_mainloop_lock(s.loop);
  pa_threaded_mainloop_start(s.loop);
  if (pa_context_connect(s.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(s.context);
    if (state == PA_CONTEXT_READY) return true;
    if (!PA_CONTEXT_IS_GOOD(state)) return false;
    pa_threaded_mainloop_wait(s.loop);
  }
}

bool open_stream(Session& s) {
  const pa_sample_spec spec{PA_SAMPLE_S16LE, kRateHz, 1};
  s.stream = pa_stream_new(s.context, "tones", &spec, nullptr);
  pa_stream_set_state_callback(s.stream, on_stream, s.loop);
  pa_stream_set_write_callback(
      s.stream, [](pa_stream*, size_t, void* loop) { signal_loop(loop); }, s.loop);
  pa_buffer_attr attr{};
  attr.maxlength = kQueueBytes;
  attr.tlength = kQueueBytes;
  attr.prebuf = 0;  // plays what it has at once, never waits to fill
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  const auto flags = static_cast<pa_stream_flags_t>(
      PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_START_CORKED);
  if (pa_stream_connect_playback(s.stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
    return false;
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(s.stream);
    if (state == PA_STREAM_READY) return true;
    if (!PA_STREAM_IS_GOOD(state)) return false;
    pa_threaded_mainloop_wait(s.loop);
  }
}

void close_all(Session& s) {
  if (s.stream != nullptr) {
    pa_stream_disconnect(s.stream);
    pa_stream_unref(s.stream);
  }
  pa_context_disconnect(s.context);
  pa_context_unref(s.context);
  pa_threaded_mainloop_unlock(s.loop);
  pa_threaded_mainloop_stop(s.loop);
  pa_threaded_mainloop_free(s.loop);
}

struct Figures {
  std::vector<double> connect_ms, stream_ms, reopen_ms, uncork_ms, cork_ms, flush_ms;
  std::vector<double> queued_ms, latency_ms, after_flush_ms;
};

// Sleeps with the loop unlocked, so that it runs meanwhile.
void sleep_unlocked(Session& s, int ms) {
  pa_threaded_mainloop_unlock(s.loop);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  pa_threaded_mainloop_lock(s.loop);
}

double latency_now_ms(Session& s) {
  pa_usec_t latency = 0;
  int negative = 0;
  if (pa_stream_get_latency(s.stream, &latency, &negative) < 0) return -1;
  return negative ? -static_cast<double>(latency) / 1000 : static_cast<double>(latency) / 1000;
}

void one_round(Figures& f) {
  Session s;
  auto start = std::chrono::steady_clock::now();
  if (!connect(s)) {
    std::fprintf(stderr, "no server: %s\n", pa_strerror(pa_context_errno(s.context)));
    std::exit(1);
  }
  f.connect_ms.push_back(ms_since(start));
  start = std::chrono::steady_clock::now();
  if (!open_stream(s)) {
    std::fprintf(stderr, "no stream: %s\n", pa_strerror(pa_context_errno(s.context)));
    std::exit(1);
  }
  f.stream_ms.push_back(ms_since(start));
  // How much it takes ahead of time, then a whole second of tone (a tone's longest) written at
  // once, while corked; uncorked, it plays.
  f.queued_ms.push_back(1000.0 * static_cast<double>(pa_stream_writable_size(s.stream)) /
                        (kRateHz * 2));
  std::vector<std::int16_t> tone(kRateHz);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<std::int16_t>((i % 50) * 400 - 10000);
  }
  pa_stream_write(s.stream, tone.data(), tone.size() * 2, nullptr, 0, PA_SEEK_RELATIVE);
  start = std::chrono::steady_clock::now();
  wait_for(s, pa_stream_cork(s.stream, 0, on_success, s.loop));
  f.uncork_ms.push_back(ms_since(start));
  sleep_unlocked(s, 200);
  wait_for(s, pa_stream_update_timing_info(s.stream, on_success, s.loop));
  f.latency_ms.push_back(latency_now_ms(s));
  // What is queued is taken back: the latency falls to what the server has already sent on.
  start = std::chrono::steady_clock::now();
  wait_for(s, pa_stream_flush(s.stream, on_success, s.loop));
  f.flush_ms.push_back(ms_since(start));
  wait_for(s, pa_stream_update_timing_info(s.stream, on_success, s.loop));
  f.after_flush_ms.push_back(latency_now_ms(s));
  start = std::chrono::steady_clock::now();
  wait_for(s, pa_stream_cork(s.stream, 1, on_success, s.loop));
  f.cork_ms.push_back(ms_since(start));
  // Closed and opened again on the same connection: what a reopen costs.
  pa_stream_disconnect(s.stream);
  pa_stream_unref(s.stream);
  s.stream = nullptr;
  start = std::chrono::steady_clock::now();
  if (open_stream(s)) f.reopen_ms.push_back(ms_since(start));
  close_all(s);
}

void print(const char* what, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  if (values.empty()) {
    std::printf("%-44s none\n", what);
    return;
  }
  std::printf("%-44s median %8.2f  worst %8.2f\n", what, values[values.size() / 2], values.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  Figures f;
  for (int i = 0; i < rounds; ++i) one_round(f);
  print("connect to ready, ms", f.connect_ms);
  print("stream to ready, ms", f.stream_ms);
  print("stream again on the connection, ms", f.reopen_ms);
  print("queued ahead when opened, ms of sound", f.queued_ms);
  print("uncork, ms to confirm", f.uncork_ms);
  print("latency reported 200 ms into 1 s queued, ms", f.latency_ms);
  print("flush, ms to confirm", f.flush_ms);
  print("latency after the flush, ms", f.after_flush_ms);
  print("cork, ms to confirm", f.cork_ms);
  return 0;
}
