/*
 * Converts microsecond stamps to sample numbers and renders up to that sample before passing a
 * register write on.
 */
#include "audio/sync_renderer.h"

#include "time/sample_time.h"

namespace taston {

void SyncRenderer::write_register(std::int64_t time_us, std::uint8_t reg, std::uint8_t value) {
  render_until_us(time_us);
  stream_.write(reg, value);
}

void SyncRenderer::render_until_us(std::int64_t time_us) {
  stream_.render_until(sample_at_us(time_us), sink_);
}

}  // namespace taston
