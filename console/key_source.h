#pragma once

#include <cstddef>
#include <deque>

#include "console/pc_keys.h"

namespace taston {

// Where getch() takes its key codes from: PC codes 0-255, a key without a character arriving as 0
// followed by its scan code.
class KeySource {
 public:
  // What read_key gives when a signal woke the wait before a key came: no key; the caller sees
  // to the signal (a stop, a new terminal size) and reads again.
  static constexpr int kInterrupted = -1;
  // A read that waits this long without a key gives kInterrupted too (with `blocked` set), so
  // that the caller moves time on with the clock while nobody types: the recording keeps up.
  static constexpr int kTickMs = 200;

  virtual ~KeySource() = default;
  // Blocks until a code is there. Sets `blocked` when it had to wait for the user.
  // At the end of input it returns kEscKey (console/pc_keys.h) on every call.
  virtual int read_key(bool& blocked) = 0;
  // Takes in, without waiting, the keys typed while the program is busy, where they are typed
  // ahead into the PC's keyboard buffer (a terminal's keys; a pipe's wait where they are). Called
  // at every wait. Returns how many keys found the buffer full since the last call, here or in
  // read_key: dropped, one beep each.
  virtual int take_typed_ahead() { return 0; }
};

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
