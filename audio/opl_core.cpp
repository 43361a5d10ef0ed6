#include "audio/opl_core.h"

#include <algorithm>
#include <atomic>

#include "audio/chip_pointers.h"
#include "audio/nuked_chip.h"
#include "audio/silent_skip.h"
#include "audio/skip_self_check.h"
#include "time/sample_time.h"

namespace taston {

struct OplCore::Chip {
  opl3_chip state{};
  // Set when the chip fell silent in a state the skip does not cover: the full path until the
  // next write.
  bool skip_ruled_out = false;
  nuked::SilencePlan plan;
};

namespace {

std::atomic<ChipPath> g_default_path{ChipPath::skip_silence};

// While the chip sounds it is synthesized in spans this long; between them it is asked whether
// it has fallen silent.
constexpr std::size_t kSoundingSpan = 64;

const nuked::SelfCheck& self_check() {
  static const nuked::SelfCheck check = nuked::check_skip_against_library();
  return check;
}

ChipPath effective(ChipPath wanted) {
  return wanted == ChipPath::skip_silence && self_check().agrees ? ChipPath::skip_silence
                                                                 : ChipPath::full;
}

}  // namespace

OplCore::OplCore(ChipPath path) : chip_(std::make_unique<Chip>()), path_(effective(path)) {
  reset();
}

OplCore::OplCore(const OplCore& other) : OplCore(other, other.path_) {}

OplCore::OplCore(const OplCore& other, ChipPath path)
    : chip_(std::make_unique<Chip>(*other.chip_)),
      path_(effective(path)),
      skipped_samples_(other.skipped_samples_) {
  nuked::repoint_copy(other.chip_->state, chip_->state);
}

OplCore::~OplCore() = default;

void OplCore::reset() {
  OPL3_Reset(&chip_->state, kChipRateHz);
  chip_->skip_ruled_out = false;
}

void OplCore::write(std::uint8_t reg, std::uint8_t value) { write_opl3(reg, value); }

void OplCore::write_opl3(std::uint16_t reg, std::uint8_t value) {
  OPL3_WriteReg(&chip_->state, reg, value);
  chip_->skip_ruled_out = false;
}

void OplCore::generate(std::int16_t* mono, std::size_t count) {
  if (path_ == ChipPath::full) {
    generate_full(mono, count);
    return;
  }
  Chip& chip = *chip_;
  while (count > 0) {
    if (count >= nuked::kMinSkipSamples && !chip.skip_ruled_out && nuked::is_silent(chip.state)) {
      // Silent it stays until the next write, so the whole rest is skipped at once.
      if (nuked::plan_silence(chip.state, chip.plan)) {
        nuked::skip_silence(chip.state, chip.plan, mono, count);
        skipped_samples_ += count;
        return;
      }
      chip.skip_ruled_out = true;
    }
    const std::size_t span = std::min(count, kSoundingSpan);
    generate_full(mono, span);
    mono += span;
    count -= span;
  }
}

void OplCore::generate_full(std::int16_t* mono, std::size_t count) {
  nuked::generate(chip_->state, mono, count);
}

void OplCore::set_default_path(ChipPath path) { g_default_path = path; }

ChipPath OplCore::default_path() { return g_default_path; }

bool OplCore::skip_verified() { return self_check().agrees; }

const std::string& OplCore::skip_check_report() { return self_check().report; }

bool OplCore::silent() const { return nuked::is_silent(chip_->state); }

std::vector<std::byte> OplCore::state_image() const { return nuked::state_image(chip_->state); }

}  // namespace taston
