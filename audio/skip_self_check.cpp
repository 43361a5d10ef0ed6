/*
 * Runs the silent skip and the library side by side from the same chip states and reports the
 * first difference in samples or state. Each case sounds a tone, releases it, steps the chip until
 * it is silent, then compares several lengths in turn. The chip under test advances by the skip,
 * while a copy taken just before advances by full synthesis.
 */
#include "audio/skip_self_check.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/chip_pointers.h"
#include "audio/nuked_chip.h"
#include "audio/silent_skip.h"
#include "time/sample_time.h"

namespace taston::nuked {
namespace {

struct Write {
  std::uint16_t reg;
  std::uint8_t value;
};

// Two sine channels as the program sets them up, sounding a tone pair.
constexpr Write kTwoOperatorTone[] = {
    {0x20, 0x01}, {0x40, 0xFF}, {0x60, 0xA0}, {0x80, 0x7B}, {0x23, 0x01},
    {0x43, 0x00}, {0x63, 0xA0}, {0x83, 0x7B}, {0x21, 0x01}, {0x41, 0xFF},
    {0x61, 0xA0}, {0x81, 0x7B}, {0x24, 0x01}, {0x44, 0x00}, {0x64, 0xA0},
    {0x84, 0x7B}, {0xA0, 0x95}, {0xA1, 0x1B}, {0xB0, 0x33}, {0xB1, 0x37},
};
// Same block and frequency bits as in the tone with the key-on bit 0x20 cleared: 0x33 becomes
// 0x13, 0x37 becomes 0x17.
constexpr Write kTwoOperatorRelease[] = {{0xB0, 0x13}, {0xB1, 0x17}};

// The OPL3 bank and a four-operator channel with deep vibrato and tremolo and the waveforms
// that keep a sign.
constexpr Write kFourOperatorTone[] = {
    {0x105, 0x01}, {0x104, 0x01}, {0xBD, 0xC0},  {0x20, 0xC2},  {0x23, 0x41},  {0x28, 0x81},
    {0x2B, 0x03},  {0x60, 0xF0},  {0x63, 0xF0},  {0x68, 0xF0},  {0x6B, 0xF0},  {0x80, 0x0F},
    {0x83, 0x0F},  {0x88, 0x0F},  {0x8B, 0x0F},  {0xE0, 0x04},  {0xE3, 0x06},  {0xE8, 0x07},
    {0xC0, 0x31},  {0xC3, 0x10},  {0xA0, 0xC4},  {0xB0, 0x2A},  {0x121, 0x41}, {0x1E1, 0x04},
    {0x124, 0x01}, {0x1C1, 0x21}, {0x1A1, 0x20}, {0x1B1, 0x25},
};
constexpr Write kFourOperatorRelease[] = {{0xB0, 0x0A}, {0x1B1, 0x05}};

struct Chip {
  opl3_chip state;
};

// The chip holds pointers into itself, such as a slot's modulation input. After the memcpy they
// still point into from, so they have to be moved over before the copy is used.
std::unique_ptr<Chip> copy_of(const Chip& from) {
  auto to = std::make_unique<Chip>();
  std::memcpy(&to->state, &from.state, sizeof(opl3_chip));
  repoint_copy(from.state, to->state);
  return to;
}

void write_all(opl3_chip& chip, const Write* first, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) OPL3_WriteReg(&chip, first[i].reg, first[i].value);
}

// From a sounding tone, the release and the skip of each length against the library; "" when
// they agree.
std::string compare(const char* what, Chip& chip, const Write* release, std::size_t releases,
                    const std::vector<std::size_t>& lengths) {
  std::vector<std::int16_t> scratch(2000);
  generate(chip.state, scratch.data(), scratch.size());
  write_all(chip.state, release, releases);
  // One sample at a time, so that the comparison starts at the first silent sample. The bound ends
  // the loop for a tone that does not die away.
  for (int i = 0; i < 40000 && !is_silent(chip.state); ++i) generate(chip.state, scratch.data(), 1);
  if (!is_silent(chip.state)) return std::string(what) + ": no silence after the release";
  // The lengths build on each other: chip is not reset, so each one starts in the state the
  // previous skip left.
  for (const std::size_t n : lengths) {
    std::unique_ptr<Chip> full = copy_of(chip);
    std::vector<std::int16_t> full_samples(n);
    std::vector<std::int16_t> skip_samples(n);
    generate(full->state, full_samples.data(), n);
    // Planned anew for each length, as skip_silence changes the plan it is given and a plan holds
    // only for the state it was read from.
    SilencePlan plan;
    if (!plan_silence(chip.state, plan)) return std::string(what) + ": the skip does not cover it";
    skip_silence(chip.state, plan, skip_samples.data(), n);
    if (skip_samples != full_samples) {
      return std::string(what) + ": other samples after " + std::to_string(n);
    }
    // Equal samples are not enough, as a wrong phase or timer might be heard only later. Raw bytes
    // would differ anyway, because each chip points into itself.
    if (state_image(chip.state) != state_image(full->state)) {
      return std::string(what) + ": another state after " + std::to_string(n);
    }
  }
  return "";
}

}  // namespace

SelfCheck check_skip_against_library() {
  SelfCheck check;
  auto two = std::make_unique<Chip>();
  OPL3_Reset(&two->state, kChipRateHz);
  write_all(two->state, kTwoOperatorTone, std::size(kTwoOperatorTone));
  // The shortest length, 8, takes 6 samples from the signs and 2 from the library. 1500 crosses at
  // least one vibrato step of 1024 samples, and 9 then starts from the state that long skip left.
  check.report = compare("two-operator tone", *two, kTwoOperatorRelease,
                         std::size(kTwoOperatorRelease), {kMinSkipSamples, 1500, 9});
  // Run only when the first case agrees, so the report names a single difference.
  if (check.report.empty()) {
    auto four = std::make_unique<Chip>();
    OPL3_Reset(&four->state, kChipRateHz);
    write_all(four->state, kFourOperatorTone, std::size(kFourOperatorTone));
    check.report = compare("four-operator tone", *four, kFourOperatorRelease,
                           std::size(kFourOperatorRelease), {1100, 13});
  }
  check.agrees = check.report.empty();
  return check;
}

}  // namespace taston::nuked
