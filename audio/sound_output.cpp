#include "audio/sound_output.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "audio/device_feed.h"
#include "audio/pulled_renderer.h"
#include "audio/recording.h"
#include "audio/sound_device.h"
#include "audio/sync_renderer.h"
#include "chip/sound.h"
#include "process/stop_request.h"
#include "time/sample_time.h"

namespace taston {
namespace {

// After the stream has passed the end, what the device and its driver still hold is played out.
constexpr std::chrono::milliseconds kDeviceDrain{60};
constexpr std::chrono::milliseconds kPollInterval{5};
// How often a write waiting for the device to play looks again.
constexpr std::chrono::milliseconds kPaceInterval{1};
// A device that stopped asking for blocks is given up on after this much more than it needs.
constexpr std::chrono::milliseconds kStallGrace{1000};
// How far the line goes on before the stream of a closed device is rendered further when no
// recording takes it.
constexpr std::int64_t kUnheardStepUs = 1000000;

}  // namespace

SoundOutput::SoundOutput(LineLink link) : link_(link) {}

SoundOutput::~SoundOutput() { finish(link_.line.now_us()); }

void SoundOutput::keep_up() {
  std::unique_lock<std::mutex> hold(mutex_);
  while (!keeper_stopping_) {
    const std::int64_t reached_us = link_.progress.reached_us(link_.line.real_now_us());
    time_reached(reached_us);
    // The stream goes on while the device is closed as well, so that a reopen after a long quiet
    // stretch has no backlog to render. A playing device and a recording are looked at on the
    // real clock too: the line may be in a long wait.
    const bool on_the_clock = sync_ != nullptr || device_state_ == Device::kOpen;
    // Where nothing is heard or written, rarely: rendering costs the same in larger steps.
    const std::int64_t step_us = on_the_clock || tap_ ? kRenderStepUs : kUnheardStepUs;
    hold.unlock();
    link_.progress.wait(reached_us + step_us, std::chrono::microseconds(kRenderStepUs),
                        on_the_clock);
    hold.lock();
  }
}

void SoundOutput::stop_keeping_up() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    keeper_stopping_ = true;
  }
  link_.progress.wake();
  if (keeper_.joinable()) keeper_.join();
}

std::unique_ptr<SoundOutput> SoundOutput::open(const SoundOptions& options, LineLink line,
                                               std::string& error) {
  std::unique_ptr<SoundOutput> output(new SoundOutput(line));
  if (!options.wav_path.empty()) {
    output->recorder_ = WavRecorder::open(options.wav_path, error, options.wav_rate_hz,
                                          WavRecorder::kMaxDataBytes, options.wav_fd);
    if (!output->recorder_) return nullptr;
    output->recording_ = output->recorder_.get();
    if (options.wav_rate_hz != kChipRateHz) {
      output->resampler_ =
          std::make_unique<ResamplingSink>(*output->recorder_, kChipRateHz, options.wav_rate_hz);
      output->recording_ = output->resampler_.get();
    }
  }
  if (options.use_device && !output->open_device(options.device_name, options.chip_path)) {
    error = output->device_error_;
    return nullptr;
  }
  if (!output->device_ && output->recording_) {
    output->sync_ = std::make_unique<SyncRenderer>(*output->recording_, options.chip_path);
  }
  if (output->sync_ || output->pulled_) {
    SoundOutput* keeping = output.get();
    output->keeper_ = std::thread([keeping] { keeping->keep_up(); });
    // Named, so that it can be told apart in top -H and /proc (and by the benchmarks).
    pthread_setname_np(output->keeper_.native_handle(), kKeeperThreadName);
  }
  return output;
}

bool SoundOutput::open_device(const std::string& name, ChipPath path) {
  device_name_ = name;
  pulled_ = std::make_unique<PulledRenderer>(0, path);
  if (recording_) tap_ = std::make_unique<RecordingTap>(*recording_);
  feed_ = std::make_unique<DeviceFeed>(*pulled_, link_, tap_.get(), kDeviceLatencyUs,
                                       kMaxDeviceLatencyUs);
  DeviceOpenFailure failure{};
  // Not waited for until it plays steadily: the first write that reaches the sound waits.
  device_ = open_sound_device(*feed_, name, failure, device_error_);
  device_opened_ = device_ != nullptr;
  if (device_opened_) {
    link_.reports.set_server_holds_us(device_->server_holds_us());
    link_.reports.opened_at(link_.line.real_now_us());
    device_state_ = Device::kOpen;
    just_opened_ = true;
    return true;
  }
  device_unanswered_ = failure == DeviceOpenFailure::kNoAnswer;
  if (device_unanswered_) device_error_ += "; went on without a sound device";
  feed_.reset();
  tap_.reset();
  pulled_.reset();
  return failure != DeviceOpenFailure::kUnknownName;
}

bool SoundOutput::device_open() const { return device_opened_; }

bool SoundOutput::device_playing() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return device_state_ == Device::kOpen;
}

bool SoundOutput::recording() const { return recorder_ != nullptr; }

std::string SoundOutput::recording_error() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return recorder_ && recorder_->write_failed() ? recorder_->write_error() : std::string();
}

std::string SoundOutput::device_error() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return device_error_;
}

bool SoundOutput::device_unanswered() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return device_unanswered_;
}

void SoundOutput::write_register(std::int64_t time_us, std::uint8_t reg, std::uint8_t value) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (finished_) return;
  const std::int64_t previous_write_us = last_write_us_;
  last_write_us_ = std::max(last_write_us_, time_us);
  if (sync_) {
    sync_->write_register(time_us, reg, value);
    return;
  }
  if (!pulled_) return;
  if (reaches_sound(reg)) {
    // After a failed open, the next one waits for a pause in the writes: the next sequence.
    if (device_state_ == Device::kHeld && !keys_off(reg, value)) resume_device();
    if (device_state_ == Device::kClosed && !keys_off(reg, value) &&
        (reopen_failed_at_us_ < 0 ||
         time_us - std::max(previous_write_us, reopen_failed_at_us_) >= kRetryPauseUs)) {
      reopen();
    }
    // Only after an open: a stall later on is the time line's to see to, not a write's to wait
    // for.
    if (device_state_ == Device::kOpen && just_opened_) {
      just_opened_ = false;
      if (!feed_->steady()) wait_until_steady();
    }
  }
  if (device_state_ != Device::kOpen) {
    render_closed(time_us);
    if (starts_sound(reg, value)) {
      if (unplayed_from_us_ < 0) unplayed_from_us_ = time_us;
      unplayed_until_us_ = -1;
    }
  }
  pulled_->write_register(time_us, reg, value);
}

void SoundOutput::time_reached(std::int64_t time_us) {
  if (finished_) return;
  if (sync_) {
    if (sample_at_us(time_us) - sync_->position() < sample_at_us(kRenderStepUs)) return;
    sync_->render_until_us(time_us);
    return;
  }
  if (!pulled_) return;
  if (device_state_ == Device::kOpen) {
    // Only the library's word says a server is gone: a sink of high latency asks for blocks
    // seldom, and a stopped server may yet come back.
    if (device_->lost()) {
      close_device(/*lost=*/true, time_us);
    } else if (quiet_since_us(time_us)) {
      if (device_->can_hold()) {
        link_.reports.closed();
        device_->hold();
        device_state_ = Device::kHeld;
      } else {
        close_device(/*lost=*/false, time_us);
      }
    }
  } else if (device_state_ == Device::kHeld && device_->lost()) {
    // Nothing played meanwhile, so nothing was lost: the next sequence connects anew.
    close_device(/*lost=*/false, time_us);
  }
  if (device_state_ != Device::kOpen) render_closed(time_us);
}

bool SoundOutput::quiet_since_us(std::int64_t time_us) const {
  const std::int64_t quiet_from = std::max(pulled_->sounded_until(), sample_at_us(last_write_us_));
  return time_us > last_write_us_ + kQuietCloseUs &&
         pulled_->position() - quiet_from >= sample_at_us(kQuietCloseUs);
}

void SoundOutput::close_device(bool lost, std::int64_t at_us) {
  link_.reports.closed();
  const BoundedCallEnd end = device_->close();
  if (end == BoundedCallEnd::kTimedOut && !device_unanswered_) {
    device_unanswered_ = true;
    device_error_ =
        device_->no_answer(kDeviceOpenLimit) + " while the device closed at " + session_time(at_us);
  }
  if (lost && lost_at_us_ < 0) {
    lost_at_us_ = at_us;
    lost_reason_ = device_->server() + " stopped playing";
  }
  device_.reset();
  // A close left running holds the sound library until its server answers: an open tried before
  // then fails at once, and is tried again at the next sequence.
  device_state_ = Device::kClosed;
}

void SoundOutput::render_closed(std::int64_t time_us) {
  stream_on_until(sample_at_us(time_us) - feed_->latency_samples());
}

void SoundOutput::stream_on_until(std::int64_t end_sample) {
  if (tap_) {
    feed_->render_until(end_sample);
  } else if (end_sample > pulled_->position()) {
    pulled_->renumber(end_sample - pulled_->position());
  }
}

void SoundOutput::resume_device() {
  const std::int64_t now_us = link_.line.now_us();
  const std::int64_t fill = device_->start_fill_samples();
  // The stream stands where the device's buffer begins: its first block plays the silence before
  // the write that starts it, and every write lands a latency behind its stamp from there on.
  stream_on_until(sample_at_us(now_us) - feed_->latency_samples() - fill);
  feed_->restart_filled(fill);
  link_.reports.opened_at(link_.line.real_now_us());
  device_state_ = Device::kOpen;
  link_.progress.wake();
  const BoundedCallEnd end = device_->resume();
  if (end == BoundedCallEnd::kReturned && !device_->lost()) return;
  if (end == BoundedCallEnd::kTimedOut) {
    reopen_error_ = device_->no_answer(kDeviceOpenLimit);
    if (!device_unanswered_) {
      device_unanswered_ = true;
      device_error_ = reopen_error_ + " when the device opened again at " + session_time(now_us);
    }
  }
  // As a failed open: the next sequence connects anew, after a pause from now.
  reopen_failed_at_us_ = std::max(now_us, link_.line.real_now_us());
  close_device(/*lost=*/false, now_us);
  if (end == BoundedCallEnd::kStopped) device_state_ = Device::kGone;
}

void SoundOutput::reopen() {
  const std::int64_t now_us = link_.line.now_us();
  // The stream stands a latency behind the line, where the device's first block numbers it.
  render_closed(now_us);
  feed_->restart();
  DeviceOpenFailure failure{};
  std::string error;
  device_ = open_sound_device(*feed_, device_name_, failure, error);
  if (device_) {
    link_.reports.set_server_holds_us(device_->server_holds_us());
    link_.reports.opened_at(link_.line.real_now_us());
    device_state_ = Device::kOpen;
    just_opened_ = true;
    // The thread that keeps up looks at a playing device on the real clock.
    link_.progress.wake();
    reopen_failed_at_us_ = -1;
    if (unplayed_from_us_ >= 0 && unplayed_until_us_ < 0) unplayed_until_us_ = now_us;
    return;
  }
  reopen_error_ = error;
  // The pause counts from the failure's end: the line moves on by the open's wait, and the writes
  // after it are no next sequence.
  reopen_failed_at_us_ = std::max(now_us, link_.line.real_now_us());
  if (failure == DeviceOpenFailure::kNoAnswer && !device_unanswered_) {
    device_unanswered_ = true;
    device_error_ = error + " when the device opened again at " + session_time(now_us);
  }
  // A server that did not answer is tried again at the next sequence (an open left running holds
  // the sound library until the server answers it); a stop ends the session anyway.
  device_state_ = failure == DeviceOpenFailure::kStopped ? Device::kGone : Device::kClosed;
}

void SoundOutput::wait_until_steady() {
  // At least past the stall limit, so that the line moves on by the wait before the next write
  // is stamped: no write of the tone is then made later than its stamp.
  const auto start = std::chrono::steady_clock::now();
  const auto at_least = start + std::chrono::microseconds(stall_limit_us()) + kPollInterval;
  const auto give_up = start + kDeviceOpenLimit;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (stop_signal() != 0) return;
    if (feed_->steady() && now >= at_least) return;
    if (now >= give_up) break;
    std::this_thread::sleep_for(kPaceInterval);
  }
  // Opened, but it takes nothing: as lost as a server that stops.
  close_device(/*lost=*/true, link_.line.now_us());
}

void SoundOutput::finish(std::int64_t time_us) {
  stop_keeping_up();
  std::lock_guard<std::mutex> hold(mutex_);
  if (finished_) return;
  finished_ = true;
  const std::int64_t end_us = std::max(time_us, last_write_us_) + kTailUs;
  if (device_state_ == Device::kOpen) finish_device(end_us);
  if (device_state_ == Device::kHeld) close_device(/*lost=*/false, link_.line.now_us());
  // What the device did not take goes to the recording; without one nobody hears it.
  if (feed_ && tap_) feed_->render_until(sample_at_us(end_us));
  if (tap_) tap_->close();
  if (sync_) sync_->render_until_us(end_us);
  if (resampler_) resampler_->flush();
  if (recorder_) recorder_->close();
}

void SoundOutput::finish_device(std::int64_t end_us) {
  const std::int64_t end_sample = sample_at_us(end_us);
  const std::int64_t needed_us = std::max<std::int64_t>(0, end_us - link_.line.real_now_us());
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::microseconds(needed_us) +
                       std::chrono::microseconds(kMaxDeviceLatencyUs) + kStallGrace;
  // A stop signal that comes meanwhile (not the one that may have ended the flow) cuts it short.
  const int stop_before = stop_signal();
  while (feed_->played_position() < end_sample && std::chrono::steady_clock::now() < give_up &&
         stop_signal() == stop_before) {
    std::this_thread::sleep_for(kPollInterval);
  }
  if (stop_signal() == stop_before) {
    if (pulled_->position() < end_sample && !device_unanswered_) {
      // It took nothing more for longer than it needed: its server stopped taking sound.
      device_unanswered_ = true;
      device_error_ = device_->no_answer(std::chrono::duration_cast<std::chrono::milliseconds>(
                          kStallGrace + std::chrono::microseconds(kMaxDeviceLatencyUs))) +
                      " while the sound played out at " + session_time(end_us);
    } else {
      std::this_thread::sleep_for(kDeviceDrain);
    }
  }
  // What the device did not take still goes to the recording (finish renders it).
  close_device(/*lost=*/false, link_.line.now_us());
}

std::string SoundOutput::session_time(std::int64_t time_us) {
  const std::int64_t s = time_us / 1000000;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60),
                static_cast<long long>(s % 60));
  return text;
}

std::string SoundOutput::missing_sound() const {
  std::lock_guard<std::mutex> hold(mutex_);
  if (pulled_ == nullptr) {
    // The start's open failed: said as such when the server did not answer.
    if (sync_ == nullptr || device_error_.empty() || device_unanswered_) return "";
    return "the recording was made with no sound device to play on (" + device_error_ + ")";
  }
  std::string line;
  if (lost_at_us_ >= 0) line = lost_reason_ + " at " + session_time(lost_at_us_);
  if (unplayed_from_us_ >= 0) {
    line += (line.empty() ? "the sound from " : "; the sound from ") +
            session_time(unplayed_from_us_) +
            (unplayed_until_us_ >= 0 ? " to " + session_time(unplayed_until_us_) : " on") +
            (recording() ? " went only to the recording" : " was not played");
    if (!reopen_error_.empty() && !device_unanswered_) line += " (" + reopen_error_ + ")";
  } else if (!line.empty()) {
    line += "; the sound device was opened again for what came after";
  }
  return line;
}

}  // namespace taston
