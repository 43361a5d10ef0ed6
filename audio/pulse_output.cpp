/*
 * Plays a sample source through a server that speaks PulseAudio's protocol, on the thread of
 * libpulse's main loop. Opening runs in a fixed order (loop, context, sink lookup, stream) under
 * one shared deadline; wait_locked sleeps between steps, and the callbacks wake it by signalling
 * the loop. Once the stream is ready, the server's write requests pull whole blocks from the
 * source, while resume pushes the first buffer's worth itself. The loop's lock guards the held and
 * closing flags; the loss flag is atomic, so it can be read without the lock.
 */
#include "audio/pulse_output.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>
#include <vector>

#include "process/stop_request.h"
#include "time/sample_time.h"

namespace taston {
namespace {

// 256 samples of 2 bytes make 512 bytes, the unit of both the buffer settings and each write.
constexpr std::size_t kBlockBytes = PulseOutput::kBlockSamples * sizeof(std::int16_t);
// How often a wait for the server looks at the clock and for a stop signal.
constexpr pa_usec_t kWaitTickUs = 5000;

// The 0 lets a callback go on without waiting for the woken thread to accept the signal.
void signal_loop(pa_threaded_mainloop* loop) { pa_threaded_mainloop_signal(loop, 0); }

// Lives on the stack of wait_locked, so the timer that points to it must be freed before that call
// returns.
struct Tick {
  pa_threaded_mainloop* loop;
  pa_context* context;
};

void on_tick(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* userdata) {
  auto* tick = static_cast<Tick*>(userdata);
  signal_loop(tick->loop);
  // A libpulse time event fires once; without this restart a silent server would get only one look
  // at the clock.
  pa_context_rttime_restart(tick->context, event, pa_rtclock_now() + kWaitTickUs);
}

// Collects the listing on find_sink's stack: on_sink fills it on the loop's thread, and find_sink
// reads it with the loop locked.
struct Sinks {
  pa_threaded_mainloop* loop;
  std::vector<std::pair<std::string, std::string>> names;  // name, description
  bool done = false;
};

// Called once for each sink with eol at 0, then once more with eol nonzero at the end of the list
// or on an error. There is no sink in that last call, so info must not be read then.
void on_sink(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  auto* sinks = static_cast<Sinks*>(userdata);
  if (eol != 0) {
    sinks->done = true;
    signal_loop(sinks->loop);
    return;
  }
  // The strings are copied because info is valid only during the callback.
  sinks->names.emplace_back(info->name != nullptr ? info->name : "",
                            info->description != nullptr ? info->description : "");
}

}  // namespace

std::string PulseOutput::describe(const SoundServer& server) {
  if (server.program == "pipewire-pulse") return "PipeWire's pipewire-pulse";
  return server.socket.empty() ? "the PulseAudio server"
                               : "the PulseAudio server at " + server.socket;
}

PulseOutput::PulseOutput(SampleSource& source, std::string server)
    : source_(source), server_(std::move(server)) {}

PulseOutput::~PulseOutput() { close(); }

// Must not be taken on the loop's own thread: callbacks already run with this lock held.
PulseOutput::LoopLock::LoopLock(PulseOutput& output) : loop_(output.loop_) {
  pa_threaded_mainloop_lock(loop_);
}

PulseOutput::LoopLock::~LoopLock() { pa_threaded_mainloop_unlock(loop_); }

// The output exists before anything is opened, so a failure at any step leaves the cleanup to its
// destructor. The steps are chained with &&: the first to fail stops the rest, and its failure and
// message are the ones returned.
std::unique_ptr<PulseOutput> PulseOutput::open(SampleSource& source, const SoundServer& server,
                                               const std::string& device_name,
                                               DeviceOpenFailure& failure, std::string& error) {
  std::unique_ptr<PulseOutput> output(new PulseOutput(source, describe(server)));
  output->loop_ = pa_threaded_mainloop_new();
  if (output->loop_ == nullptr) {
    failure = DeviceOpenFailure::kNoDevice;
    error = "no sound: libpulse could not start its main loop";
    return nullptr;
  }
  pa_threaded_mainloop_set_name(output->loop_, kThreadName);
  // Computed once for all steps: time spent connecting is taken from what the sink lookup and the
  // stream have left.
  const auto deadline = std::chrono::steady_clock::now() + kDeviceOpenLimit;
  // Locked before the loop starts, so no callback runs until a wait releases the lock.
  pa_threaded_mainloop_lock(output->loop_);
  bool opened = pa_threaded_mainloop_start(output->loop_) >= 0;
  if (!opened) {
    failure = DeviceOpenFailure::kNoDevice;
    error = "no sound: libpulse could not start its main loop";
  }
  std::string sink;
  opened = opened && output->connect_context(deadline, failure, error) &&
           output->find_sink(device_name, deadline, sink, failure, error) &&
           output->connect_stream(sink, deadline, failure, error);
  // Must come before the return below, whose destructor runs close(): that stops the loop's
  // thread, which cannot be done with the lock held.
  pa_threaded_mainloop_unlock(output->loop_);
  if (!opened) return nullptr;  // the destructor drops what was opened
  return output;
}

// done() is tested before the stop signal and the clock, so a condition that already holds gives
// kReturned even past the deadline. kReturned says only that the wait ended by itself; callers
// whose condition also covers failure look at the state again.
template <typename Done>
BoundedCallEnd PulseOutput::wait_locked(Done done, std::chrono::steady_clock::time_point deadline) {
  // The loop is woken at a tick too, so that the clock and a stop signal are looked at while the
  // server says nothing.
  Tick tick{loop_, context_};
  pa_time_event* event =
      pa_context_rttime_new(context_, pa_rtclock_now() + kWaitTickUs, &on_tick, &tick);
  BoundedCallEnd end = BoundedCallEnd::kReturned;
  while (!done()) {
    if (stop_signal() != 0) {
      end = BoundedCallEnd::kStopped;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      end = BoundedCallEnd::kTimedOut;
      break;
    }
    // Releases the lock while it sleeps and takes it again before returning, which is what lets
    // the callbacks run. Any signal ends it, a tick included, hence the loop around it.
    pa_threaded_mainloop_wait(loop_);
  }
  if (event != nullptr) pa_threaded_mainloop_get_api(loop_)->time_free(event);
  return end;
}

// Only for a wait that did not end in kReturned: whatever is not a stop counts as a timeout.
void PulseOutput::fail_on(BoundedCallEnd end, DeviceOpenFailure& failure,
                          std::string& error) const {
  if (end == BoundedCallEnd::kStopped) {
    failure = DeviceOpenFailure::kStopped;
    error = "stopped while the sound device opened";
    return;
  }
  failure = DeviceOpenFailure::kNoAnswer;
  error = no_answer(kDeviceOpenLimit);
}

std::string PulseOutput::no_answer(std::chrono::milliseconds limit) const {
  return server_ + " did not answer within " + std::to_string(limit.count()) + " ms";
}

std::string PulseOutput::library_error() const { return pa_strerror(pa_context_errno(context_)); }

bool PulseOutput::connect_context(std::chrono::steady_clock::time_point deadline,
                                  DeviceOpenFailure& failure, std::string& error) {
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "taston");
  if (context_ == nullptr) {
    failure = DeviceOpenFailure::kNoDevice;
    // Without a context there is no library error to read, so refused() cannot be used here.
    error = "no sound: libpulse could not make a connection";
    return false;
  }
  pa_context_set_state_callback(context_, &PulseOutput::on_context_state, this);
  // The server libpulse finds itself, as every client of it does (PULSE_SERVER, the runtime
  // directory); never one spawned for the program.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return refused(failure, error);
  }
  const BoundedCallEnd end = wait_locked(
      [this] {
        const pa_context_state_t state = pa_context_get_state(context_);
        // Failed and terminated are not good states, so they end the wait at once instead of at
        // the deadline; the check after it tells them from ready.
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
      },
      deadline);
  if (end != BoundedCallEnd::kReturned) {
    fail_on(end, failure, error);
    return false;
  }
  if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
    return refused(failure, error);
  }
  return true;
}

bool PulseOutput::refused(DeviceOpenFailure& failure, std::string& error) const {
  failure = DeviceOpenFailure::kNoDevice;
  error = "no sound: " + server_ + ": " + library_error();
  return false;
}

bool PulseOutput::find_sink(const std::string& device_name,
                            std::chrono::steady_clock::time_point deadline, std::string& sink,
                            DeviceOpenFailure& failure, std::string& error) {
  // sink stays empty, which connect_stream turns into the server's default sink.
  if (device_name.empty()) return true;
  Sinks sinks{loop_, {}, false};
  pa_operation* listing = pa_context_get_sink_info_list(context_, &on_sink, &sinks);
  if (listing == nullptr) {
    return refused(failure, error);
  }
  const BoundedCallEnd end = wait_locked(
      [&] { return sinks.done || pa_operation_get_state(listing) != PA_OPERATION_RUNNING; },
      deadline);
  // After a timeout or a stop the listing may still be running; cancelling it keeps on_sink from
  // writing to sinks after this function has returned.
  pa_operation_cancel(listing);
  pa_operation_unref(listing);
  if (end != BoundedCallEnd::kReturned) {
    fail_on(end, failure, error);
    return false;
  }
  // SDL lists a sink by its description; its own name is taken as well.
  for (const auto& [name, description] : sinks.names) {
    // The first match in the server's order wins when two sinks share a description. The name is
    // what is handed on, since the stream is connected by name.
    if (description == device_name || name == device_name) {
      sink = name;
      return true;
    }
  }
  failure = DeviceOpenFailure::kUnknownName;
  error = "no sound device named \"" + device_name + "\" (taston --list-devices lists them)";
  return false;
}

bool PulseOutput::connect_stream(const std::string& sink,
                                 std::chrono::steady_clock::time_point deadline,
                                 DeviceOpenFailure& failure, std::string& error) {
  const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(kChipRateHz), 1};
  stream_ = pa_stream_new(context_, "tones", &spec, nullptr);
  if (stream_ == nullptr) {
    return refused(failure, error);
  }
  pa_stream_set_state_callback(stream_, &PulseOutput::on_stream_state, this);
  // Requests can arrive as soon as the stream is ready, before open() has returned, so the source
  // must be able to render by then.
  pa_stream_set_write_callback(stream_, &PulseOutput::on_write, this);
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  // 4 blocks of 512 bytes: 2048 bytes, or 1024 samples.
  attr.tlength = static_cast<std::uint32_t>(kServerBlocks * kBlockBytes);
  // Plays from the first block on, and after an underrun as soon as a block came again.
  attr.prebuf = static_cast<std::uint32_t>(kBlockBytes);
  // Keeps the server from asking for less than a block, which write_blocks would not serve.
  attr.minreq = static_cast<std::uint32_t>(kBlockBytes);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  // The buffer is the whole latency: the sink's own is set so that both together are tlength.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
  if (pa_stream_connect_playback(stream_, sink.empty() ? nullptr : sink.c_str(), &attr, flags,
                                 nullptr, nullptr) < 0) {
    return refused(failure, error);
  }
  const BoundedCallEnd end = wait_locked(
      [this] {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
      },
      deadline);
  if (end != BoundedCallEnd::kReturned) {
    fail_on(end, failure, error);
    return false;
  }
  if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
    return refused(failure, error);
  }
  const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_);
  // The server may grant another length than was asked, so the latency is worked out from the
  // granted one.
  const std::uint32_t held = granted != nullptr ? granted->tlength : attr.tlength;
  server_holds_us_ = static_cast<std::int64_t>(held / sizeof(std::int16_t)) * 1000000 / kChipRateHz;
  return true;
}

// The flush discards samples the source has already rendered; they are not played after resume.
void PulseOutput::hold() {
  if (stream_ == nullptr) return;
  const LoopLock lock(*this);
  // Set before the flush, which makes room in the buffer: the write requests that follow must not
  // pull from the source.
  held_ = true;
  // Neither is waited for: a server that stopped answering is found at resume.
  if (pa_operation* cork = pa_stream_cork(stream_, 1, nullptr, nullptr)) pa_operation_unref(cork);
  if (pa_operation* flush = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(flush);
}

BoundedCallEnd PulseOutput::resume() {
  if (stream_ == nullptr) return BoundedCallEnd::kReturned;
  const LoopLock lock(*this);
  // Must be cleared before write_blocks below, which writes nothing while held.
  held_ = false;
  pa_operation* uncork = pa_stream_cork(
      stream_, 0,
      [](pa_stream*, int, void* loop) { signal_loop(static_cast<pa_threaded_mainloop*>(loop)); },
      loop_);
  // The server's buffer filled at once, behind the uncork: it plays as soon as it has taken both.
  write_blocks(static_cast<std::size_t>(start_fill_samples()));
  if (uncork == nullptr) return BoundedCallEnd::kReturned;  // the stream failed: lost() says
  const BoundedCallEnd end =
      wait_locked([uncork] { return pa_operation_get_state(uncork) != PA_OPERATION_RUNNING; },
                  std::chrono::steady_clock::now() + kDeviceOpenLimit);
  // After a timeout this only drops the callback; the request already sent is not taken back.
  pa_operation_cancel(uncork);
  pa_operation_unref(uncork);
  return end;
}

// Needs the loop's lock. Part of a block is never written: for 700 samples it writes two blocks,
// 512 samples, and leaves the other 188 for a later request.
std::size_t PulseOutput::write_blocks(std::size_t most_samples) {
  if (stream_ == nullptr || held_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return 0;
  std::array<std::int16_t, kBlockSamples> block;
  std::size_t written = 0;
  while (written + kBlockSamples <= most_samples) {
    const std::size_t room = pa_stream_writable_size(stream_);
    // The largest size_t is libpulse's error value and would otherwise pass for endless room. Room
    // is checked before the source is asked, because a block once rendered cannot be put back.
    if (room == static_cast<std::size_t>(-1) || room < kBlockBytes) break;
    source_.fill(block.data(), block.size());
    // With no free callback libpulse copies the data, so the block on the stack can be reused at
    // once.
    if (pa_stream_write(stream_, block.data(), kBlockBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
      break;
    }
    written += kBlockSamples;
  }
  return written;
}

void PulseOutput::on_write(pa_stream*, std::size_t bytes, void* self) {
  static_cast<PulseOutput*>(self)->write_blocks(bytes / sizeof(std::int16_t));
}

void PulseOutput::on_context_state(pa_context* context, void* self) {
  auto* output = static_cast<PulseOutput*>(self);
  const pa_context_state_t state = pa_context_get_state(context);
  if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && !output->closing_) {
    output->lost_.store(true, std::memory_order_release);
  }
  // Signalled on every change, good or bad, so that a waiting open tests its condition again.
  signal_loop(output->loop_);
}

void PulseOutput::on_stream_state(pa_stream* stream, void* self) {
  auto* output = static_cast<PulseOutput*>(self);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && !output->closing_) {
    output->lost_.store(true, std::memory_order_release);
  }
  signal_loop(output->loop_);
}

// Copes with an open that stopped halfway, as each part is dropped only if it exists; a second
// call finds no loop and returns. Not to be called on the loop's own thread, which it waits for.
BoundedCallEnd PulseOutput::close() {
  if (loop_ == nullptr) return BoundedCallEnd::kReturned;
  pa_threaded_mainloop_lock(loop_);
  // Under the loop's lock no callback runs: once the stream is gone, the source is not asked.
  closing_ = true;
  if (stream_ != nullptr) {
    // The callbacks are cleared first, so the disconnect does not call back into this object.
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
  if (context_ != nullptr) {
    // Drops the connection without a word with the server: a server that stopped answering
    // cannot keep the close waiting.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  // Stopping joins the loop's thread, which needs the lock to finish: still holding it would
  // deadlock.
  pa_threaded_mainloop_unlock(loop_);
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
  loop_ = nullptr;
  return BoundedCallEnd::kReturned;
}

}  // namespace taston
