#pragma once

#include <deque>
#include <initializer_list>

#include "console/key_source.h"
#include "console/pc_keys.h"

namespace taston::test {

// Keys given in advance, for tests; after the last one, ESC forever.
class ScriptedKeys final : public KeySource {
 public:
  ScriptedKeys() = default;
  ScriptedKeys(std::initializer_list<int> codes) : codes_(codes) {}
  void push(int code) { codes_.push_back(code); }
  int read_key(bool& blocked) override {
    blocked = false;
    if (codes_.empty()) return kEscKey;
    int code = codes_.front();
    codes_.pop_front();
    return code;
  }
  bool empty() const { return codes_.empty(); }

 private:
  std::deque<int> codes_;
};

}  // namespace taston::test
