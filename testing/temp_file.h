#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace taston::test {

// A path in the tests' temporary folder that no other test process uses at the same time:
// name, the process id, then suffix (".wav").
inline std::string temp_path(const std::string& name, const char* suffix = ".wav") {
  return ::testing::TempDir() + name + "_" + std::to_string(getpid()) + suffix;
}

}  // namespace taston::test
