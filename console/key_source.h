#pragma once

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

}  // namespace taston
