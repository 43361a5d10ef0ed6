#include "fuzz/xterm_caps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace taston {

namespace {

TerminalCaps load_xterm_caps() {
  // terminfo only asks the descriptor for a window size; /dev/null has none, so none is mixed in.
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  TerminalCaps caps;
  std::string error;
  const bool loaded = fd >= 0 && load_terminal_caps("xterm-256color", fd, caps, error);
  if (fd >= 0) ::close(fd);
  if (!loaded) {
    std::fprintf(stderr, "cannot load xterm-256color from terminfo: %s\n", error.c_str());
    std::abort();
  }
  return caps;
}

}  // namespace

const TerminalCaps& xterm_caps() {
  static const TerminalCaps caps = load_xterm_caps();
  return caps;
}

}  // namespace taston
