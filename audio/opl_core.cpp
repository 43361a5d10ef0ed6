#include "audio/opl_core.h"

#include <algorithm>
#include <array>
#include <vector>

#include "opl2/chip.h"
#include "time/sample_time.h"

extern "C" {
#include <adplug/nukedopl.h>
}

namespace taston {

// The library's chip holds pointers into itself and is not copied as bytes: a copy replays
// every write and sample from power-on instead. Whether it is silent is not read from its state
// either: a shadow of our core, given the same writes and samples, tells it (the differential
// tests hold the two to the same samples, envelopes included).
struct OplCore::Library {
  struct Event {
    std::uint64_t samples_before;
    std::uint8_t reg;
    std::uint8_t value;
  };

  Library() { reset(); }
  Library(const Library& other) : Library() {
    for (const Event& e : other.events) {
      run(e.samples_before);
      write(e.reg, e.value);
    }
    run(other.samples_since_write);
  }

  void reset() {
    OPL3_Reset(&chip, kChipRateHz);
    shadow.reset();
    events.clear();
    samples_since_write = 0;
  }
  void write(std::uint8_t reg, std::uint8_t value) {
    OPL3_WriteReg(&chip, reg, value);
    shadow.write(reg, value);
    events.push_back({samples_since_write, reg, value});
    samples_since_write = 0;
  }
  // In OPL2 mode both outputs carry the same signal, the right one a sample later; the left
  // one follows the registers without delay.
  void generate(std::int16_t* mono, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      Bit16s stereo[2];
      OPL3_Generate(&chip, stereo);
      mono[i] = stereo[0];
    }
    std::int16_t block[256];
    for (std::size_t done = 0; done < count;) {
      const std::size_t n = count - done < 256 ? count - done : 256;
      shadow.generate(block, n);
      done += n;
    }
    samples_since_write += count;
  }
  void run(std::uint64_t samples) {
    std::int16_t block[256];
    while (samples > 0) {
      const std::size_t n = samples < 256 ? static_cast<std::size_t>(samples) : 256;
      generate(block, n);
      samples -= n;
    }
  }

  opl3_chip chip{};
  opl2::Chip shadow;
  std::vector<Event> events;
  std::uint64_t samples_since_write = 0;
};

OplCore::OplCore(ChipPath path) : path_(path) {
  if (path_ == ChipPath::full) {
    library_ = std::make_unique<Library>();
  } else {
    core_ = std::make_unique<opl2::Chip>();
  }
}

OplCore::OplCore(const OplCore& other) : path_(other.path_) {
  if (other.library_) library_ = std::make_unique<Library>(*other.library_);
  if (other.core_) core_ = std::make_unique<opl2::Chip>(*other.core_);
}

OplCore::~OplCore() = default;

void OplCore::reset() {
  if (library_) library_->reset();
  if (core_) core_->reset();
}

void OplCore::write(std::uint8_t reg, std::uint8_t value) {
  if (library_) {
    library_->write(reg, value);
  } else {
    core_->write(reg, value);
  }
}

void OplCore::generate(std::int16_t* mono, std::size_t count) {
  if (library_) {
    library_->generate(mono, count);
  } else {
    core_->generate(mono, count);
  }
}

bool OplCore::silent() const { return core_ ? core_->silent() : library_->shadow.silent(); }

std::uint64_t OplCore::silent_samples() const { return core_ ? core_->silent_samples() : 0; }

void ChipStream::render(std::int16_t* samples, std::size_t count) {
  core_.generate(samples, count);
  position_ += static_cast<std::int64_t>(count);
}

void ChipStream::render_until(std::int64_t end_sample, SampleSink& sink) {
  std::array<std::int16_t, 1024> block;
  while (position_ < end_sample) {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(end_sample - position_, static_cast<std::int64_t>(block.size())));
    render(block.data(), count);
    sink.write_samples(block.data(), count);
  }
}

}  // namespace taston
