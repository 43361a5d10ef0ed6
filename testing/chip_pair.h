#pragma once

#include "audio/opl_core.h"
#include "testing/rendering_pair.h"

namespace taston::test {

// The program's own core and the library's full synthesis side by side: the core must give the
// library's samples, every one.
class ChipPair : public RenderingPair<OplCore, OplCore> {
 public:
  ChipPair() : RenderingPair(OplCore(ChipPath::core), OplCore(ChipPath::full), "core", "library") {}

  const OplCore& core() const { return first(); }
};

}  // namespace taston::test
