#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "console/terminal_caps.h"

namespace taston::test {

// A pseudo-terminal: the program side (`terminal`) behaves as a real terminal; what the program
// writes comes out of `master`, and what is written to `master` arrives as typed keys.
struct TestPty {
  TestPty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~TestPty() {
    if (terminal >= 0) close(terminal);
    if (master >= 0) close(master);
  }
  bool ok() const { return master >= 0 && terminal >= 0; }

  // What the program wrote, up to the marker the test writes after it: so "nothing" can be told
  // without waiting for a time.
  std::string output_before_marker() {
    const char marker = '#';
    if (::write(terminal, &marker, 1) != 1) return "write failed";
    std::string out;
    for (;;) {
      pollfd ready{master, POLLIN, 0};
      if (poll(&ready, 1, 10'000) != 1) return out + "(no marker)";
      char byte;
      if (::read(master, &byte, 1) != 1) return out + "(read failed)";
      if (byte == marker) return out;
      out.push_back(byte);
    }
  }

  int master = -1;
  int terminal = -1;
};

// Restore strings that name themselves, so a test can read what a terminal was sent.
inline TerminalCaps marked_caps() {
  TerminalCaps caps;
  caps.keypad_on = "<smkx>";
  caps.keypad_off = "<rmkx>";
  caps.reset_attributes = "<sgr0>";
  caps.show_cursor = "<cnorm>";
  return caps;
}

}  // namespace taston::test
