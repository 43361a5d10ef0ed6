#pragma once

namespace taston {

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

// The size of the terminal on fd (TIOCGWINSZ). False when fd is no terminal or reports no size.
bool read_terminal_size(int fd, TerminalSize& size);

}  // namespace taston
