#pragma once

#include "console/key_source.h"
#include "console/pc_keys.h"

namespace taston {

// Standard input that is neither a terminal nor a pipe or file (/dev/null, a device): empty
// input, so every read gives ESC at once, as at the end of a pipe. Nothing is read from it.
class NoKeys final : public KeySource {
 public:
  int read_key(bool& blocked) override {
    blocked = false;
    return kEscKey;
  }
};

}  // namespace taston
