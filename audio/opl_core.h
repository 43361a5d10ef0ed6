#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "audio/sample_stream.h"

namespace taston {

// Which synthesis makes the chip's samples: the program's own OPL2 core (opl2/), which computes
// only what sounds, or libadplug's Nuked OPL3 synthesizing every sample in full, the oracle the
// core is held to (the same samples for every register stream the card can receive).
enum class ChipPath { core, full };

// The words TASTON_CHIP and --chip offer, in ChipPath's order.
inline constexpr const char* kChipPathWords[] = {"core", "full"};
// The core's name from when it was the library with its silences skipped, still taken so that
// stored settings keep working.
inline constexpr std::string_view kCoreFormerWord = "skip";

// The path a setting asks for: "core" (or "skip"), unset or empty for the core, "full"; false
// for anything else.
inline bool chip_path_from_setting(std::string_view setting, ChipPath& path) {
  if (setting.empty() || setting == kChipPathWords[0] || setting == kCoreFormerWord) {
    path = ChipPath::core;
  } else if (setting == kChipPathWords[1]) {
    path = ChipPath::full;
  } else {
    return false;
  }
  return true;
}
// The same for a variable as getenv() gives it (nullptr: unset).
inline bool chip_path_from_setting(const char* value, ChipPath& path) {
  return chip_path_from_setting(std::string_view(value ? value : ""), path);
}

namespace opl2 {
class Chip;
}

// The OPL2's synthesis, one mono sample per chip sample (kChipRateHz, chip/rate.h), by
// the path chosen: the program's own core or the library's Nuked OPL3 in its OPL2 mode (see
// ChipPath). It knows nothing of time: a write takes effect at the next sample generated. The
// timers and the status byte are not here (the synthesis ignores registers 02h-04h).
class OplCore {
 public:
  explicit OplCore(ChipPath path = ChipPath::core);
  ~OplCore();
  // The chip as it is now, to go on from here in more than one way (a test tries the writes
  // of several timings from one state).
  OplCore(const OplCore& other);
  OplCore& operator=(const OplCore&) = delete;

  // Power-on state: every register 0, every envelope off.
  void reset();
  void write(std::uint8_t reg, std::uint8_t value);
  void generate(std::int16_t* mono, std::size_t count);

  ChipPath path() const { return path_; }
  // Every envelope off, rhythm off: no sound until a key-on is written (the full path asks a
  // shadow of the core given the same writes, not the library's state).
  bool silent() const;
  // On the core: how many of the samples generated so far came from its closed form of silence.
  std::uint64_t silent_samples() const;

 private:
  struct Library;

  ChipPath path_;
  std::unique_ptr<opl2::Chip> core_;
  std::unique_ptr<Library> library_;
};

// The chip's output as one numbered stream of samples. A register write made now takes effect at
// sample position(), the next one rendered.
class ChipStream {
 public:
  explicit ChipStream(std::int64_t first_sample = 0, ChipPath path = ChipPath::core)
      : core_(path), position_(first_sample) {}

  std::int64_t position() const { return position_; }
  void write(std::uint8_t reg, std::uint8_t value) { core_.write(reg, value); }
  // No sound until a key-on is written (see OplCore::silent).
  bool silent() const { return core_.silent(); }
  // Whether silent() can say so at all (the library's full path never does).
  bool knows_silence() const { return core_.path() == ChipPath::core; }
  void render(std::int16_t* samples, std::size_t count);
  // Renders into sink every sample before end_sample (none if the stream is already there).
  void render_until(std::int64_t end_sample, SampleSink& sink);
  // Renumbers the stream by delta samples without producing or dropping any sound, so that
  // later writes land delta samples earlier (delta > 0) or later (delta < 0).
  void renumber(std::int64_t delta) { position_ += delta; }

 private:
  OplCore core_;
  std::int64_t position_;
};

}  // namespace taston
