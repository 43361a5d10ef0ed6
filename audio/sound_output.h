#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/opl_core.h"
#include "ports/register_sink.h"
#include "time/sample_time.h"
#include "time/time_line.h"

namespace taston {

struct SoundOptions {
  bool use_device = true;
  std::string wav_path;  // empty: no recording
  int wav_fd = -1;       // the recording's file held open (and locked) by the caller; -1: none
  // The output device by the name the sound library lists it under (list_sound_devices);
  // empty: the default device.
  std::string device_name;
  int wav_rate_hz = kChipRateHz;        // another rate: the chip's samples resampled to it
  ChipPath chip_path = ChipPath::core;  // the synthesis both render by
};

class DeviceFeed;
class PulledRenderer;
class RecordingTap;
class SampleSink;
class ResamplingSink;
class SoundDevice;
class SyncRenderer;
class WavRecorder;

// Where the chip's register writes become sound: the sound device (pulled by its own thread,
// running a fixed latency behind the time line) and/or a WAV recording. With a device the
// recording holds exactly what the device played, and what the chip gave while the device was
// closed; without one it is rendered straight from the stamped writes.
//
// The device is held (its stream corked on the server, see SoundDevice::hold) or, where it cannot
// be, closed once the chip has been silent for kQuietCloseUs (a stream of silence costs the
// program and the sound server more than the chip's own silence). The next write that reaches the
// sound (a tone's first, still silent) starts a held device again at once, its server's buffer
// filled with silence up to a latency behind the line, so that every write of the tone lands at
// its sample; it opens a closed one again and waits until the device plays steadily (its start's
// burst over, see StreamPacer) and past the stall limit, so that the time line moves on by the
// wait. While the device is held or closed the stream goes on, a latency behind the line, into
// the recording, with the chip's own silent samples; without a recording it only moves on,
// unrendered. An open that fails is tried
// again after the next pause in the writes (a server that comes back is used again, however long
// it did not answer: an open or close it left hanging must have returned first).
class SoundOutput : public RegisterSink {
 public:
  // How far the device's stream runs behind the real clock, so that a write, made when the real
  // clock reaches its stamp, is always queued before its sample is rendered: a device block
  // (5 ms) and room for the program's thread to wake late (7 ms). More (up to the maximum) if
  // the device asks for blocks in bursts. The sound server adds its own buffer (about 10 ms
  // of the 20 ms asked for, see SdlOutput and PulseOutput) before a key's tone is heard.
  static constexpr std::int64_t kDeviceLatencyUs = 12000;
  static constexpr std::int64_t kMaxDeviceLatencyUs = 50000;
  // What finish() plays after the last write: the release of a tone just keyed off.
  static constexpr std::int64_t kTailUs = 100000;
  // How long the chip is silent before the device is closed.
  static constexpr std::int64_t kQuietCloseUs = 2000000;
  // After an open that failed, how long the writes pause before the next write tries again.
  static constexpr std::int64_t kRetryPauseUs = 1000000;

  // Opens the device (when use_device; failure to open is not an error, device_open() says,
  // unless a device_name is no device's name; the open lasts 3 s at most and not past a stop
  // signal), and opens the recording (when wav_path is set). Failure -> nullptr and error text.
  static std::unique_ptr<SoundOutput> open(const SoundOptions& options, LineLink line,
                                           std::string& error);
  ~SoundOutput() override;
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // Whether the device opened at the start, so that the session plays on one.
  bool device_open() const;
  // Whether the device plays now (it is closed while the chip is silent).
  bool device_playing() const;
  bool recording() const;
  // Whether the device queues sound ahead at its server (seconds of it), so that a tone's writes
  // can be made at once when it begins (LinePolicy::tones_ahead): SDL's device does not.
  bool device_queues_ahead() const { return false; }
  // Why the recording could not be written completely (disk full, device gone); empty while it
  // could. What was written stays a valid file.
  std::string recording_error() const;
  // How late the time line's waits may find the real clock before it counts as a stall: the
  // stream's latency with a device, which catches up over a longer one; without one, what no
  // device's latency would explain (a machine that is merely busy then keeps the exact timing).
  std::int64_t stall_limit_us() const {
    return device_opened_ ? kDeviceLatencyUs : kMaxDeviceLatencyUs;
  }
  void write_register(std::int64_t time_us, std::uint8_t reg, std::uint8_t value) override;
  // How far the session must have come on the line before a recording made without a device
  // is rendered further, so that the file holds the session up to about now and the end costs no
  // time however long it was idle; as often the open device is looked at (closed after a quiet
  // stretch or when its server was lost).
  static constexpr std::int64_t kRenderStepUs = 100000;
  // The name of the thread that does that.
  static constexpr const char* kKeeperThreadName = "sound-output";
  // Plays out everything up to time_us plus a short tail (the release, ~100 ms), waits until
  // the device has played it, then closes device and recording. A device that takes nothing more
  // is waited for about a second, its close 3 s at most (device_unanswered() then says so), and
  // a stop signal that comes meanwhile ends both waits. Idempotent; the destructor calls it.
  void finish(std::int64_t time_us);

  // Why the device did not open (empty when it did or was not asked for).
  std::string device_error() const;
  // Whether the sound server did not answer while the device opened or closed (device_error()
  // tells which; a line for after the end).
  bool device_unanswered() const;
  // What of the session's sound no device played although one was asked for: a server lost or
  // not found again mid-session, or a recording made with no device to play on (one line for
  // after the end; empty when nothing is missing).
  std::string missing_sound() const;

 private:
  // The device's life after the start.
  enum class Device {
    kNone,    // none asked for, or none opened at the start
    kOpen,    // playing
    kHeld,    // held while silent (a device that can be, see SoundDevice::hold): the stream
              // goes on here
    kClosed,  // closed while silent, or its server lost: the stream goes on here
    kGone,    // a stop signal came while it opened: never opened again
  };

  explicit SoundOutput(LineLink link);
  // The sound output's own thread: as the line's published progress goes on, renders a
  // recording made without a device, closes the device after a quiet stretch or when its server
  // was lost, and while it is closed keeps the stream going. It wakes when the line has come
  // kRenderStepUs further (a second while nothing is heard or recorded), and with a recording or a
  // playing device also after as much real time.
  void keep_up();
  void stop_keeping_up();
  // The line has reached time_us (published by it: no write will be stamped before that).
  void time_reached(std::int64_t time_us);
  // False when the device asked for by name is unknown.
  bool open_device(const std::string& name, ChipPath path);
  void finish_device(std::int64_t end_us);
  // The stream goes on without a device up to the time line's time_us (a latency behind); without
  // a recording it only moves on, unrendered: nobody hears it.
  void render_closed(std::int64_t time_us);
  void stream_on_until(std::int64_t end_sample);
  bool quiet_since_us(std::int64_t time_us) const;
  // lost: the library said the server went away, at at_us on the line (the caller's: the thread
  // that keeps up reads the line only through its published progress).
  void close_device(bool lost, std::int64_t at_us);
  void reopen();
  // A held device plays again at once, its buffer filled with the stream's silence up to a latency
  // behind the line.
  void resume_device();
  void wait_until_steady();
  // Time on the line as m:ss for the lines after the end.
  static std::string session_time(std::int64_t time_us);

  LineLink link_;
  // Held by every call and by the thread that keeps up: the one lock over what follows.
  mutable std::mutex mutex_;
  std::thread keeper_;
  bool keeper_stopping_ = false;
  std::string device_name_;
  std::int64_t last_write_us_ = 0;
  bool finished_ = false;
  bool device_opened_ = false;
  bool device_unanswered_ = false;
  std::string device_error_;
  Device device_state_ = Device::kNone;
  // Opened and not yet written to: the first write that reaches the sound waits until it is
  // steady.
  bool just_opened_ = false;
  std::int64_t lost_at_us_ = -1;  // when a server was first lost (-1: never)
  std::string lost_reason_;
  // The first sound no device played (-1: none), and where a device played again after it (-1:
  // none did).
  std::int64_t unplayed_from_us_ = -1;
  std::int64_t unplayed_until_us_ = -1;
  std::string reopen_error_;               // why the last open again failed
  std::int64_t reopen_failed_at_us_ = -1;  // when (-1: the last one did not fail)

  std::unique_ptr<WavRecorder> recorder_;
  std::unique_ptr<ResamplingSink> resampler_;  // between the chip's samples and the recorder
  SampleSink* recording_ = nullptr;            // where the chip's samples for the file go
  std::unique_ptr<SyncRenderer> sync_;         // no device: writes render the recording
  std::unique_ptr<PulledRenderer> pulled_;     // the device: its thread renders
  std::unique_ptr<RecordingTap> tap_;
  std::unique_ptr<DeviceFeed> feed_;
  std::unique_ptr<SoundDevice> device_;
};

}  // namespace taston
