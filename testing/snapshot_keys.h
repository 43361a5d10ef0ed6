#pragma once

#include <vector>

#include "console/key_source.h"
#include "console/screen.h"

namespace taston::test {

// Hands out the scripted keys and keeps a copy of the screen as it was at each key read.
class SnapshotKeys final : public KeySource {
 public:
  SnapshotKeys(KeySource& inner, const Screen& screen) : inner_(inner), screen_(screen) {}
  int read_key(bool& blocked) override {
    shots.push_back(screen_);
    return inner_.read_key(blocked);
  }
  int take_typed_ahead() override { return inner_.take_typed_ahead(); }
  std::vector<Screen> shots;

 private:
  KeySource& inner_;
  const Screen& screen_;
};

}  // namespace taston::test
