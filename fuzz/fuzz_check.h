#pragma once

#include <cstdio>
#include <cstdlib>

namespace taston {

// Stops the fuzzer with a message when an invariant does not hold; libFuzzer then keeps the input
// that caused it.
inline void require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "invariant violated: %s\n", invariant);
  std::abort();
}

}  // namespace taston
