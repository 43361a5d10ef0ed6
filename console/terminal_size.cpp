/*
 * Asks the kernel for a terminal's columns and rows, leaving the caller's size untouched on
 * failure.
 */
#include "console/terminal_size.h"

#include <sys/ioctl.h>

namespace taston {

bool read_terminal_size(int fd, TerminalSize& size) {
  winsize window{};
  if (ioctl(fd, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0) {
    return false;
  }
  size.columns = window.ws_col;
  size.rows = window.ws_row;
  return true;
}

}  // namespace taston
