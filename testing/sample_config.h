#pragma once

#include <string>

namespace taston::test {

// The bytes of the configuration file that ships with the program (data/TASTON.cfg).
std::string sample_config();

}  // namespace taston::test
