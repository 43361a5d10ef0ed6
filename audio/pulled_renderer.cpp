#include "audio/pulled_renderer.h"

#include <algorithm>

#include "chip/sound.h"
#include "time/sample_time.h"

namespace taston {
namespace {

// Room for several seconds of register writes, so that neither side allocates in normal use.
constexpr std::size_t kQueueCapacity = 4096;

// Where the synthesis cannot say whether the chip is silent, its samples do.
bool is_loud(const std::int16_t* samples, std::size_t count) {
  return !std::all_of(samples, samples + count, is_silent_chip_sample);
}

}  // namespace

PulledRenderer::PulledRenderer(std::int64_t first_sample, ChipPath path)
    : stream_(first_sample, path), position_(first_sample), sounded_until_(first_sample) {
  pending_.reserve(kQueueCapacity);
  taken_.reserve(kQueueCapacity);
}

void PulledRenderer::write_register(std::int64_t time_us, std::uint8_t reg, std::uint8_t value) {
  const QueuedWrite write{sample_at_us(time_us), reg, value};
  std::lock_guard lock(mutex_);
  pending_.push_back(write);
}

bool PulledRenderer::take_pending() {
  // Only called when every taken write has been applied: swap the buffers, keeping both
  // capacities, so the device thread does not allocate.
  taken_.clear();
  taken_next_ = 0;
  std::lock_guard lock(mutex_);
  std::swap(taken_, pending_);
  return !taken_.empty();
}

void PulledRenderer::apply_due_writes() {
  for (;;) {
    if (taken_next_ == taken_.size() && !take_pending()) return;
    const QueuedWrite& write = taken_[taken_next_];
    if (write.sample > stream_.position()) return;
    stream_.write(write.reg, write.value);
    ++taken_next_;
  }
}

std::int64_t PulledRenderer::next_write_sample(std::int64_t end_sample) const {
  if (taken_next_ == taken_.size()) return end_sample;
  return std::min(taken_[taken_next_].sample, end_sample);
}

void PulledRenderer::fill(std::int16_t* samples, std::size_t count) {
  const std::int16_t* const block = samples;
  const std::int64_t end_sample = stream_.position() + static_cast<std::int64_t>(count);
  for (;;) {
    apply_due_writes();
    const std::int64_t start = stream_.position();
    if (start == end_sample) break;
    const std::int64_t stop = next_write_sample(end_sample);
    stream_.render(samples, static_cast<std::size_t>(stop - start));
    samples += stop - start;
  }
  position_.store(stream_.position(), std::memory_order_release);
  if (taken_next_ < taken_.size() ||
      (!stream_.silent() && (stream_.knows_silence() || is_loud(block, count)))) {
    sounded_until_.store(stream_.position(), std::memory_order_release);
  }
}

void PulledRenderer::renumber(std::int64_t delta) {
  stream_.renumber(delta);
  position_.store(stream_.position(), std::memory_order_release);
  sounded_until_.fetch_add(delta, std::memory_order_acq_rel);
}

}  // namespace taston
