#include "console/key_source.h"

#include "console/pc_keys.h"

namespace taston {

bool KeyboardBuffer::put(int code) {
  if (second_coming_ || dropping_second_) {
    const bool kept = second_coming_;
    second_coming_ = dropping_second_ = false;
    if (kept) codes_.push_back({code, true});
    return true;
  }
  if (keys_ >= kKeys && code != kEscKey) {
    dropping_second_ = code == kExtendedKey;
    return false;
  }
  codes_.push_back({code, false});
  ++keys_;
  second_coming_ = code == kExtendedKey;
  return true;
}

bool KeyboardBuffer::put_typed_ahead(int code) {
  if (code == kEscKey && !second_coming_ && !dropping_second_) {
    // A key half taken (its 0 given out already) keeps its scan code, so ESC is not taken for it.
    const bool half_taken = second_code_next();
    const Code rest = half_taken ? codes_.front() : Code{};
    codes_.clear();
    if (half_taken) codes_.push_back(rest);
    keys_ = 0;
  }
  return put(code);
}

int KeyboardBuffer::take() {
  const Code next = codes_.front();
  codes_.pop_front();
  if (!next.second) --keys_;
  return next.code;
}

}  // namespace taston
