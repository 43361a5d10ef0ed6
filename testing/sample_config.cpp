/*
 * Copies a whole file into a string unchanged.
 */
#include "testing/sample_config.h"

#include <fstream>
#include <sstream>

namespace taston::test {

std::string sample_config() {
  std::ifstream in(TASTON_SAMPLE_CFG, std::ios::binary);
  std::stringstream bytes;
  // A file that can't be opened yields an empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace taston::test
