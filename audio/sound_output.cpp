#include "audio/sound_output.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "audio/device_feed.h"
#include "audio/pulled_renderer.h"
#include "audio/recording_tap.h"
#include "audio/resampling_sink.h"
#include "audio/sdl_device.h"
#include "audio/sdl_output.h"
#include "audio/stderr_silencer.h"
#include "audio/sync_renderer.h"
#include "audio/wav_recorder.h"
#include "time/sample_time.h"
#include "time/stop_request.h"

namespace taston {
namespace {

// After the stream has passed the end, what the device and its driver still hold is played out.
constexpr std::chrono::milliseconds kDeviceDrain{60};
constexpr std::chrono::milliseconds kPollInterval{5};
// A device that stopped asking for blocks is given up on after this much more than it needs.
constexpr std::chrono::milliseconds kStallGrace{1000};
// How long a device may take to start playing steadily before the program goes on without
// waiting for it (PulseAudio's null sink, for one, keeps a new stream waiting up to 2 s).
constexpr std::chrono::milliseconds kDeviceStartLimit{3000};

}  // namespace

SoundOutput::SoundOutput(const TimeLine& line) : line_(line) {}

SoundOutput::~SoundOutput() { finish(line_.now_us()); }

std::unique_ptr<SoundOutput> SoundOutput::open(const SoundOptions& options, const TimeLine& line,
                                               std::string& error) {
  std::unique_ptr<SoundOutput> output(new SoundOutput(line));
  if (!options.wav_path.empty()) {
    output->recorder_ = WavRecorder::open(options.wav_path, error, options.wav_rate_hz);
    if (!output->recorder_) return nullptr;
    output->recording_ = output->recorder_.get();
    if (options.wav_rate_hz != kChipRateHz) {
      output->resampler_ =
          std::make_unique<ResamplingSink>(*output->recorder_, kChipRateHz, options.wav_rate_hz);
      output->recording_ = output->resampler_.get();
    }
  }
  if (options.use_device && !output->open_device(options.device_name)) {
    error = output->device_error_;
    return nullptr;
  }
  if (!output->device_ && output->recording_) {
    output->sync_ = std::make_unique<SyncRenderer>(*output->recording_);
  }
  return output;
}

bool SoundOutput::open_device(const std::string& name) {
  silencer_ = std::make_unique<StderrSilencer>();
  pulled_ = std::make_unique<PulledRenderer>(0);
  if (recording_) tap_ = std::make_unique<RecordingTap>(*recording_);
  feed_ = std::make_unique<DeviceFeed>(*pulled_, line_, tap_.get(), kDeviceLatencyUs,
                                       kMaxDeviceLatencyUs);
  SdlOpenFailure failure{};
  device_ = SdlOutput::open(*feed_, name, failure, device_error_);
  device_opened_ = device_ != nullptr;
  if (device_opened_) {
    // Writes made before the device plays steadily would be caught up in its start: a tone of
    // the first key could be lost.
    const auto give_up = std::chrono::steady_clock::now() + kDeviceStartLimit;
    while (!feed_->steady() && std::chrono::steady_clock::now() < give_up && stop_signal() == 0) {
      std::this_thread::sleep_for(kPollInterval);
    }
    return true;
  }
  device_unanswered_ = failure == SdlOpenFailure::kNoAnswer;
  if (device_unanswered_) device_error_ += "; went on without a sound device";
  feed_.reset();
  tap_.reset();
  pulled_.reset();
  // A server that did not answer may still have the library write to stderr when it does.
  if (!device_unanswered_) silencer_.reset();
  return failure != SdlOpenFailure::kUnknownName;
}

bool SoundOutput::device_open() const { return device_opened_; }

bool SoundOutput::recording() const { return recorder_ != nullptr; }

std::string SoundOutput::recording_error() const {
  return recorder_ && recorder_->write_failed() ? recorder_->write_error() : std::string();
}

void SoundOutput::write_register(std::int64_t time_us, std::uint8_t reg, std::uint8_t value) {
  if (finished_) return;
  last_write_us_ = std::max(last_write_us_, time_us);
  if (pulled_) {
    pulled_->write_register(time_us, reg, value);
  } else if (sync_) {
    sync_->write_register(time_us, reg, value);
  }
}

void SoundOutput::time_reached(std::int64_t time_us) {
  if (finished_ || !sync_) return;
  if (sample_at_us(time_us) - sync_->position() < sample_at_us(kRenderStepUs)) return;
  sync_->render_until_us(time_us);
}

void SoundOutput::finish(std::int64_t time_us) {
  if (finished_) return;
  finished_ = true;
  const std::int64_t end_us = std::max(time_us, last_write_us_) + kTailUs;
  if (device_) finish_device(end_us);
  if (sync_) sync_->render_until_us(end_us);
  if (resampler_) resampler_->flush();
  if (recorder_) recorder_->close();
  silencer_.reset();
}

void SoundOutput::finish_device(std::int64_t end_us) {
  const std::int64_t end_sample = sample_at_us(end_us);
  const std::int64_t needed_us = std::max<std::int64_t>(0, end_us - line_.real_now_us());
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::microseconds(needed_us) +
                       std::chrono::microseconds(kMaxDeviceLatencyUs) + kStallGrace;
  // A stop signal that comes meanwhile (not the one that may have ended the flow) cuts it short.
  const int stop_before = stop_signal();
  while (pulled_->position() < end_sample && std::chrono::steady_clock::now() < give_up &&
         stop_signal() == stop_before) {
    std::this_thread::sleep_for(kPollInterval);
  }
  if (stop_signal() == stop_before) std::this_thread::sleep_for(kDeviceDrain);
  if (device_->close() == BoundedCallEnd::kTimedOut) {
    device_unanswered_ = true;
    device_error_ = no_answer_text(device_->driver(), kSdlOpenLimit) + " while the device closed";
  }
  if (tap_) tap_->close();
  device_.reset();
  feed_.reset();
  tap_.reset();
  pulled_.reset();
}

}  // namespace taston
