// The chip's synthesis alone, for callgrind: chip_cost PATH SCENARIO SAMPLES renders SAMPLES
// samples in 256-sample blocks (what the device thread asks for) and exits. Run twice with
// different SAMPLES, the difference of the instruction counts over the difference of the
// samples is the cost of a sample with start-up and set-up subtracted (bench/chip_cost.sh).
//   PATH      core | full
//   SCENARIO  sounding: the set-up list and a DTMF tone pair keyed on, both channels sounding
//             silent:   the same after the pair's release, every envelope off
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/opl_core.h"
#include "chip/registers.h"
#include "chip/set_up.h"
#include "fm/dtmf_table.h"

int main(int argc, char** argv) {
  using namespace taston;
  if (argc != 4) {
    std::fprintf(stderr, "usage: chip_cost core|full sounding|silent SAMPLES\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::string scenario = argv[2];
  const long long samples = std::atoll(argv[3]);
  if ((path != "core" && path != "full") || (scenario != "sounding" && scenario != "silent")) {
    std::fprintf(stderr, "chip_cost: unknown path or scenario\n");
    return 2;
  }
  OplCore chip(path == "core" ? ChipPath::core : ChipPath::full);
  for (const RegisterValue& w : kChipSetUp) chip.write(w.reg, w.value);
  // Symbol 1: 697 Hz and 1209 Hz, as the DTMF table keys it on.
  DtmfTable table;
  vor(table);
  constexpr int kTone = 1;
  chip.write(Opl2::frequency_low(0), table.byte1[kTone]);
  chip.write(Opl2::frequency_low(1), table.byte3[kTone]);
  chip.write(Opl2::key_block_frequency(0), table.byte2[kTone]);
  chip.write(Opl2::key_block_frequency(1), table.byte4[kTone]);
  std::vector<std::int16_t> block(256);
  // Past the attack in both scenarios; the release takes about 1 400 samples more.
  chip.generate(block.data(), block.size());
  if (scenario == "silent") {
    chip.write(Opl2::key_block_frequency(0), table.aus1[kTone]);
    chip.write(Opl2::key_block_frequency(1), table.aus2[kTone]);
    for (int i = 0; i < 8; ++i) chip.generate(block.data(), block.size());
    if (path == "core" && !chip.silent()) {
      std::fprintf(stderr, "chip_cost: the chip is not silent after the release\n");
      return 1;
    }
  }
  long long sum = 0;
  for (long long done = 0; done < samples; done += static_cast<long long>(block.size())) {
    chip.generate(block.data(), block.size());
    sum += block[0];
  }
  // Something of the samples is used, so that nothing is left out.
  std::printf("%lld\n", sum);
  return 0;
}
