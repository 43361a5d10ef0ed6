#include "audio/alsa_output.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include "time/sample_time.h"

namespace taston {
namespace {

// While a PCM that failed in a way ALSA could not mend is tried again.
constexpr int kRetryPollMs = 100;

bool went_away(long error) { return error == -ENODEV || error == -EBADFD; }

// ALSA's library prints its own errors to stderr (an unknown PCM, a card that is not there): the
// program says them in its own words instead.
void quiet_alsa_errors(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

struct AlsaOutput::Pcm {
  std::mutex mutex;  // held around every call on pcm
  snd_pcm_t* pcm = nullptr;
  SampleSource* source = nullptr;
  unsigned period_samples = kBlockSamples;
  // What the last block left unwritten (the card took part of it).
  std::array<std::int16_t, kBlockSamples> block{};
  unsigned block_from = kBlockSamples;
  bool held = false;     // guarded by mutex
  bool failing = false;  // a failure not recovered: tried again after kRetryPollMs
  std::atomic<bool> ending{false};
  std::atomic<bool> lost{false};
  int wake[2] = {-1, -1};  // the thread's poll wakes on wake[0]

  ~Pcm() {
    if (pcm != nullptr) snd_pcm_close(pcm);
    for (const int fd : wake) {
      if (fd >= 0) ::close(fd);
    }
  }

  void wake_thread() const {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(wake[1], &byte, 1);
  }

  void on_error(long error) {
    if (went_away(error)) {
      lost.store(true, std::memory_order_release);
      return;
    }
    // An underrun (the program or the card's clock stopped for a while), or a suspend: the card
    // plays again from the next block on.
    const int recovered = snd_pcm_recover(pcm, static_cast<int>(error), 1);
    block_from = period_samples;  // what the card missed is not sent late
    if (recovered < 0) {
      if (went_away(recovered)) {
        lost.store(true, std::memory_order_release);
      } else {
        failing = true;
      }
    }
  }

  // Writes blocks while the card has room for one, a buffer's worth at most (the lock is let go
  // between, for a hold or a close); the lock is held.
  void write_blocks() {
    for (unsigned blocks = 0; blocks < kBufferBlocks && !ending.load(std::memory_order_acquire);) {
      if (block_from >= period_samples) {
        const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm);
        if (room < 0) {
          on_error(room);
          return;
        }
        if (room < static_cast<snd_pcm_sframes_t>(period_samples)) return;
        source->fill(block.data(), period_samples);
        block_from = 0;
      }
      const snd_pcm_sframes_t written =
          snd_pcm_writei(pcm, block.data() + block_from, period_samples - block_from);
      if (written == -EAGAIN) return;
      if (written < 0) {
        on_error(written);
        return;
      }
      block_from += static_cast<unsigned>(written);
      if (block_from >= period_samples) ++blocks;
    }
  }

  void run() {
    std::vector<pollfd> fds;
    while (!ending.load(std::memory_order_acquire)) {
      bool waits_on_pcm = false;
      int timeout_ms = -1;
      {
        const std::lock_guard lock(mutex);
        if (ending.load(std::memory_order_acquire) || lost.load(std::memory_order_acquire)) break;
        fds.assign(1, pollfd{wake[0], POLLIN, 0});
        if (failing) {
          timeout_ms = kRetryPollMs;
        } else if (!held) {
          const int count = snd_pcm_poll_descriptors_count(pcm);
          if (count > 0) {
            fds.resize(1 + static_cast<std::size_t>(count));
            snd_pcm_poll_descriptors(pcm, fds.data() + 1, static_cast<unsigned>(count));
            waits_on_pcm = true;
          } else {
            timeout_ms = 5;  // a PCM without descriptors is looked at each block
          }
        }
      }
      ::poll(fds.data(), fds.size(), timeout_ms);
      if ((fds[0].revents & POLLIN) != 0) {
        char drained[64];
        while (::read(wake[0], drained, sizeof drained) > 0) {
        }
      }
      const std::lock_guard lock(mutex);
      if (ending.load(std::memory_order_acquire)) break;
      if (held) continue;
      if (failing) {
        failing = false;
        const int prepared = snd_pcm_prepare(pcm);
        if (prepared < 0) {
          on_error(prepared);
          continue;
        }
      }
      if (waits_on_pcm) {
        unsigned short events = 0;
        const int revents = snd_pcm_poll_descriptors_revents(
            pcm, fds.data() + 1, static_cast<unsigned>(fds.size() - 1), &events);
        if (revents < 0) {
          on_error(revents);
          continue;
        }
        if ((events & POLLERR) != 0) {
          // The PCM ran dry or stopped: its state says how, and the write below finds out.
        } else if ((events & POLLOUT) == 0) {
          continue;
        }
      }
      write_blocks();
    }
  }
};

AlsaRequest alsa_request_for(const std::string& device_name) {
  AlsaRequest request;
  request.pcm = device_name.empty() ? "default" : device_name;
  // A card's own device takes only its own rates and formats, seldom mono at the chip rate.
  if (request.pcm.rfind("hw:", 0) == 0) {
    request.pcm = "plug" + request.pcm;
    request.plug = true;
  }
  request.rate_hz = static_cast<unsigned>(kChipRateHz);
  request.channels = 1;
  request.period_samples = AlsaOutput::kBlockSamples;
  request.buffer_samples = AlsaOutput::kBlockSamples * AlsaOutput::kBufferBlocks;
  request.start_samples = request.buffer_samples;
  return request;
}

std::string AlsaOutput::describe(const std::string& pcm_name) {
  return "the ALSA device " + pcm_name;
}

AlsaOutput::AlsaOutput(std::shared_ptr<Pcm> pcm, std::string name)
    : pcm_(std::move(pcm)), name_(std::move(name)) {}

AlsaOutput::~AlsaOutput() { close(); }

namespace {

struct Opened {
  snd_pcm_t* pcm = nullptr;
  int error = 0;
  const char* step = "";
  snd_pcm_uframes_t period = 0;
  snd_pcm_uframes_t buffer = 0;
  unsigned rate = 0;
};

// Opens the PCM and sets what request asks; the PCM is closed again on a failure.
void open_pcm(const AlsaRequest& request, Opened& opened) {
  snd_pcm_t* pcm = nullptr;
  int error = snd_pcm_open(&pcm, request.pcm.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (error < 0) {
    opened.error = error;
    opened.step = "open";
    return;
  }
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_hw_params_malloc(&hw);
  snd_pcm_sw_params_malloc(&sw);
  snd_pcm_uframes_t period = request.period_samples;
  snd_pcm_uframes_t buffer = request.buffer_samples;
  unsigned rate = request.rate_hz;
  auto step = [&](int result, const char* what) {
    if (error >= 0 && result < 0) {
      error = result;
      opened.step = what;
    }
  };
  step(snd_pcm_hw_params_any(pcm, hw), "hardware parameters");
  step(snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED), "access");
  step(snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16), "format S16");
  step(snd_pcm_hw_params_set_channels(pcm, hw, request.channels), "mono");
  step(snd_pcm_hw_params_set_rate_resample(pcm, hw, 1), "resampling");
  step(snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr), "rate");
  step(snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr), "period");
  step(snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer), "buffer");
  step(snd_pcm_hw_params(pcm, hw), "hardware parameters");
  if (error >= 0) {
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    snd_pcm_hw_params_get_rate(hw, &rate, nullptr);
  }
  step(snd_pcm_sw_params_current(pcm, sw), "software parameters");
  step(snd_pcm_sw_params_set_avail_min(pcm, sw, period), "software parameters");
  step(snd_pcm_sw_params_set_start_threshold(pcm, sw, buffer), "software parameters");
  step(snd_pcm_sw_params(pcm, sw), "software parameters");
  snd_pcm_hw_params_free(hw);
  snd_pcm_sw_params_free(sw);
  if (error >= 0 && rate != request.rate_hz) {
    error = -EINVAL;
    opened.step = "rate";
  }
  if (error < 0) {
    snd_pcm_close(pcm);
    opened.error = error;
    return;
  }
  opened.pcm = pcm;
  opened.period = period;
  opened.buffer = buffer;
  opened.rate = rate;
}

}  // namespace

std::unique_ptr<AlsaOutput> AlsaOutput::open(SampleSource& source, const std::string& device_name,
                                             DeviceOpenFailure& failure, std::string& error) {
  snd_lib_error_set_handler(&quiet_alsa_errors);
  const AlsaRequest request = alsa_request_for(device_name);
  const std::string name = device_name.empty() ? "default" : device_name;
  auto opened = std::make_shared<Opened>();
  // A plugin's open may wait for its server (pulse, pipewire); a card's does not.
  const BoundedCallEnd end =
      call_within([request, opened] { open_pcm(request, *opened); }, kDeviceOpenLimit);
  if (end == BoundedCallEnd::kStopped) {
    failure = DeviceOpenFailure::kStopped;
    error = "stopped while the sound device opened";
    return nullptr;
  }
  if (end == BoundedCallEnd::kTimedOut) {
    failure = DeviceOpenFailure::kNoAnswer;
    error = describe(name) + " did not answer within " + std::to_string(kDeviceOpenLimit.count()) +
            " ms";
    return nullptr;
  }
  if (opened->pcm == nullptr) {
    // A name ALSA's configuration does not know, or a card that is not there.
    const bool unknown = !device_name.empty() && opened->error == -ENOENT &&
                         std::string_view(opened->step) == "open";
    failure = unknown ? DeviceOpenFailure::kUnknownName : DeviceOpenFailure::kNoDevice;
    error = unknown ? "no sound device named \"" + device_name +
                          "\" (taston --list-devices lists them; ALSA's names are taken too)"
                    : "no sound: " + describe(name) + ": " + opened->step + ": " +
                          snd_strerror(opened->error);
    return nullptr;
  }
  auto pcm = std::make_shared<Pcm>();
  pcm->pcm = opened->pcm;
  pcm->source = &source;
  pcm->period_samples = static_cast<unsigned>(
      std::min<snd_pcm_uframes_t>(opened->period, static_cast<snd_pcm_uframes_t>(kBlockSamples)));
  pcm->block_from = pcm->period_samples;
  if (::pipe2(pcm->wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    failure = DeviceOpenFailure::kNoDevice;
    error = "no sound: " + describe(name) + ": no pipe for its thread";
    return nullptr;  // the PCM is closed with pcm
  }
  std::unique_ptr<AlsaOutput> output(new AlsaOutput(pcm, name));
  output->buffer_samples_ = static_cast<std::int64_t>(opened->buffer);
  output->holds_us_ = static_cast<std::int64_t>(opened->buffer) * 1000000 / kChipRateHz;
  output->thread_ = std::thread([pcm] {
    pthread_setname_np(pthread_self(), kThreadName);
    pcm->run();
  });
  return output;
}

bool AlsaOutput::lost() const { return pcm_->lost.load(std::memory_order_acquire); }

std::string AlsaOutput::no_answer(std::chrono::milliseconds limit) const {
  return server() + " did not answer within " + std::to_string(limit.count()) + " ms";
}

BoundedCallEnd AlsaOutput::call_on_pcm(void (*work)(Pcm&), StopsHeeded stops) {
  if (left_running_ != BoundedCallEnd::kReturned) return left_running_;
  const BoundedCallEnd end = call_within(
      [pcm = pcm_, work] {
        const std::lock_guard lock(pcm->mutex);
        if (pcm->pcm != nullptr) work(*pcm);
      },
      kDeviceOpenLimit, stops);
  left_running_ = end;
  return end;
}

void AlsaOutput::hold() {
  if (closed_) return;
  // A card drops at once; a plugin may wait for its server, then the resume says so.
  call_on_pcm(
      [](Pcm& pcm) {
        pcm.held = true;
        pcm.block_from = pcm.period_samples;
        const int dropped = snd_pcm_drop(pcm.pcm);
        if (went_away(dropped)) pcm.lost.store(true, std::memory_order_release);
        pcm.wake_thread();
      },
      StopsHeeded::kLater);
}

BoundedCallEnd AlsaOutput::resume() {
  if (closed_) return BoundedCallEnd::kReturned;
  // The thread fills the whole buffer at once, and the card starts with it.
  return call_on_pcm(
      [](Pcm& pcm) {
        pcm.held = false;
        const int prepared = snd_pcm_prepare(pcm.pcm);
        if (prepared < 0) pcm.on_error(prepared);
        pcm.wake_thread();
      },
      StopsHeeded::kAny);
}

BoundedCallEnd AlsaOutput::close() {
  if (closed_) return BoundedCallEnd::kReturned;
  closed_ = true;
  pcm_->ending.store(true, std::memory_order_release);
  pcm_->wake_thread();
  // The thread holds the lock only between polls; once it has it again it ends, the source no
  // longer asked.
  const BoundedCallEnd end = call_on_pcm(
      [](Pcm& pcm) {
        pcm.source = nullptr;
        snd_pcm_close(pcm.pcm);
        pcm.pcm = nullptr;
      },
      StopsHeeded::kLater);
  if (end == BoundedCallEnd::kReturned) {
    thread_.join();
  } else {
    // Waits for the call left running; it ends as soon as it has the lock.
    thread_.detach();
  }
  return end;
}

}  // namespace taston
