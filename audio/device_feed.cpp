#include "audio/device_feed.h"

#include <algorithm>

#include "process/signal_wake.h"
#include "time/sample_time.h"

namespace taston {
namespace {

// What render_until renders at a time.
constexpr std::size_t kRenderBlockSamples = 4096;

}  // namespace

DeviceFeed::DeviceFeed(PulledRenderer& renderer, LineLink line, SampleSink* recording,
                       std::int64_t latency_us, std::int64_t max_latency_us)
    : renderer_(renderer),
      link_(line),
      recording_(recording),
      pacer_(sample_at_us(latency_us), sample_at_us(max_latency_us)) {
  played_.store(renderer.position(), std::memory_order_relaxed);
}

bool DeviceFeed::asked_after_a_gap(std::int64_t now_us) {
  link_.reports.asked_at(now_us);
  const bool gap = asked_before_us_ && now_us - *asked_before_us_ > kHeardGapUs;
  asked_before_us_ = now_us;
  return gap;
}

void DeviceFeed::report_break(std::int64_t played) {
  // Whatever sounds from here on (the rest of a tone, or one whose start fell in the gap) is
  // kept silent until the chip is: the line hears where the sound broke off and what was never
  // heard, and decides whether to send the symbol again.
  muted_ = true;
  link_.reports.broke_off_at(us_at_sample(played), us_at_sample(renderer_.position()));
  notify_signal_wake();
}

void DeviceFeed::fill(std::int16_t* samples, std::size_t count) {
  const std::int64_t played_until = renderer_.position();
  const std::uint64_t stalls = pacer_.stalls();
  const std::int64_t now_us = link_.line.real_now_us();
  const bool heard_a_gap = asked_after_a_gap(now_us);
  const bool first_block = !numbered_;
  numbered_ = true;
  const std::int64_t delta =
      pacer_.before_block(played_until, sample_at_us(now_us), static_cast<std::int64_t>(count));
  // The stream skips the stretch the device took nothing in before its first block, or in a stall
  // that left whoever listens a gap: nothing was heard meanwhile, so the recording holds it as
  // silence and keeps the real clock's pace. A shorter stall only shortened the sound it fell
  // into, and the small renumberings of a steady device are no gap (both may fall in a tone).
  const bool gap_heard = pacer_.stalls() != stalls && heard_a_gap;
  if (delta > 0 && (first_block || gap_heard)) record_silence(delta);
  renderer_.renumber(delta);
  if (gap_heard) report_break(played_until);
  steady_.store(pacer_.steady(), std::memory_order_release);
  renderer_.fill(samples, count);
  if (muted_) {
    std::fill(samples, samples + count, std::int16_t{0});
    muted_ = !renderer_.silent();
  }
  played_.store(renderer_.position(), std::memory_order_release);
  link_.reports.played_block(us_at_sample(renderer_.position()));
  if (recording_ != nullptr) recording_->write_samples(samples, count);
}

DeviceFeed::AheadBlock DeviceFeed::fill_ahead(std::int16_t* samples, std::size_t max_count,
                                              std::size_t queued) {
  if (unplayed_.capacity() == 0) unplayed_.reserve(kUnplayedCapacity);
  AheadBlock block;
  const std::uint64_t stalls = pacer_.stalls();
  const std::int64_t now_us = link_.line.real_now_us();
  asked_after_a_gap(now_us);
  record_played(queued);
  // What plays now: the pacer keeps it a latency behind the real clock.
  const std::int64_t played = renderer_.position() - static_cast<std::int64_t>(queued);
  // The pacer's windows count what the device played meanwhile.
  const bool first_block = !numbered_;
  numbered_ = true;
  std::int64_t delta = pacer_.before_block(played, sample_at_us(now_us),
                                           std::max<std::int64_t>(0, played - played_.load()));
  // What plays is the server's own count: fallen behind, the listener heard a gap (the queue
  // ran dry, or the server stood still), however short.
  const bool broke_off = pacer_.stalls() != stalls;
  // The stretch skipped before the first block or in the gap was heard as silence: so the
  // recording holds it (after what played, and without what is taken back below).
  const std::int64_t skipped = delta;
  if (broke_off && queued > 0) {
    // The server stood still with this much unplayed: it would sound after the gap. It is taken
    // back, and the stream goes on from what plays next.
    block.take_back = true;
    delta -= static_cast<std::int64_t>(queued);
    unplayed_.clear();
    queued = 0;
  }
  if (skipped > 0 && (first_block || broke_off)) record_silence(skipped);
  renderer_.renumber(delta);
  if (broke_off) report_break(played);
  steady_.store(pacer_.steady(), std::memory_order_release);
  const std::int64_t position = renderer_.position();
  const std::int64_t playing = position - static_cast<std::int64_t>(queued);
  // What the line made known, and at least up to the real clock (a latency ahead of what plays).
  const std::int64_t known =
      std::max(sample_at_us(link_.progress.reached_us(now_us)), sample_at_us(now_us));
  block.count = static_cast<std::size_t>(
      std::clamp<std::int64_t>(known - position, 0, static_cast<std::int64_t>(max_count)));
  renderer_.fill(samples, block.count);
  if (muted_) {
    std::fill(samples, samples + block.count, std::int16_t{0});
    muted_ = !renderer_.silent();
  }
  if (recording_ != nullptr) {
    // More than the device can be thought to hold goes to the recording at once.
    const std::size_t room = kUnplayedCapacity - std::min(kUnplayedCapacity, unplayed_.size());
    if (block.count > room) record_played(0);
    unplayed_.insert(unplayed_.end(), samples, samples + block.count);
  }
  played_.store(playing, std::memory_order_release);
  link_.reports.played_block(us_at_sample(playing));
  return block;
}

void DeviceFeed::record_played(std::size_t queued) {
  if (recording_ == nullptr || unplayed_.empty()) return;
  const std::size_t played = unplayed_.size() - std::min(queued, unplayed_.size());
  if (played == 0) return;
  recording_->write_samples(unplayed_.data(), played);
  unplayed_.erase(unplayed_.begin(), unplayed_.begin() + static_cast<std::ptrdiff_t>(played));
}

void DeviceFeed::record_silence(std::int64_t count) {
  if (recording_ == nullptr) return;
  static constexpr std::int16_t kSilence[kRenderBlockSamples] = {};
  while (count > 0) {
    const auto part = static_cast<std::size_t>(std::min<std::int64_t>(count, kRenderBlockSamples));
    recording_->write_samples(kSilence, part);
    count -= static_cast<std::int64_t>(part);
  }
}

void DeviceFeed::restart() {
  record_played(0);
  pacer_.restart();
  numbered_ = false;
  // The gap since the last device is no stall of this one's.
  asked_before_us_.reset();
  muted_ = false;
  steady_.store(false, std::memory_order_release);
}

void DeviceFeed::restart_filled(std::int64_t held_samples) {
  restart();
  pacer_.restart_filled(held_samples);
  steady_.store(true, std::memory_order_release);
}

void DeviceFeed::render_until(std::int64_t end_sample) {
  // What a device that queued ahead was handed went out before the device closed.
  record_played(0);
  std::int16_t block[kRenderBlockSamples];
  while (renderer_.position() < end_sample) {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(end_sample - renderer_.position(), kRenderBlockSamples));
    renderer_.fill(block, count);
    if (recording_ != nullptr) recording_->write_samples(block, count);
  }
}

}  // namespace taston
