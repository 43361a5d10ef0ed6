#pragma once

#include <cstddef>
#include <deque>

namespace taston {

// The PC's keyboard buffer: keys typed before the program reads them wait here, at most
// kKeys of them (a key without a character, 0 and its scan code, takes one place). A key that
// finds it full is dropped, and the PC beeps. ESC, which ends the run, is never dropped; typed
// while the program is busy it does not wait behind the others either: it drops them and comes
// next, so that a run ended while a sequence plays ends after that sequence.
class KeyboardBuffer {
 public:
  static constexpr std::size_t kKeys = 15;

  // Takes in the codes of one key after another as getch() gives them, in order. False when the
  // key they begin found the buffer full (its second code, if any, goes with it).
  bool put(int code);
  // The same for a key typed while the program was busy: ESC goes ahead of the waiting keys.
  bool put_typed_ahead(int code);
  bool empty() const { return codes_.empty(); }
  // The next code is the second of a key whose 0 was taken.
  bool second_code_next() const { return !codes_.empty() && codes_.front().second; }
  // The next code; a key's second code is taken on the next call.
  int take();

 private:
  struct Code {
    int code;
    bool second;  // the scan code after kExtendedKey
  };
  std::deque<Code> codes_;
  std::size_t keys_ = 0;
  bool second_coming_ = false;  // the code just put was kExtendedKey
  bool dropping_second_ = false;
};

}  // namespace taston
