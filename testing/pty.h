#pragma once

#include <errno.h>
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

  // Stops reading: writes to fd (the program's side, non-blocking) until the terminal takes no
  // more, also after a pause in which the kernel could move bytes on. Returns how many it took.
  std::size_t fill(int fd) {
    std::size_t taken = 0;
    const std::string block(4096, 'x');
    for (;;) {
      std::size_t round = 0;
      for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;) {
        round += static_cast<std::size_t>(n);
      }
      taken += round;
      if (round == 0 && taken > 0) return taken;
      if (taken == 0 && errno != EAGAIN && errno != EWOULDBLOCK) return 0;
      poll(nullptr, 0, 20);
    }
  }

  // Reads again: whatever the program's side wrote that has arrived so far.
  std::string read_available() {
    std::string out;
    char buffer[4096];
    pollfd ready{master, POLLIN, 0};
    while (poll(&ready, 1, 0) == 1) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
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
