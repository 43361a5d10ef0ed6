// The cost of a whole picture on the terminal (every cell drawn, as after a new size or a stop) in
// the locale's character set: UTF-8, Latin-1 with the lines through xterm's alternate set, and
// ASCII. The sample menu's screen, its lines included; the frames go to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "console/charset.h"
#include "console/screen.h"
#include "console/terminal_caps.h"
#include "console/terminal_display.h"

namespace taston {
namespace {

// Title box, a menu with umlauts and lines of box drawing, the status line.
void fill_like_the_program(Screen& screen) {
  const std::string rows[] = {
      std::string(1, ' ') + std::string(78, '*'),
      " *                    WAHLTAST-SENDUNG F\x9AR ALLGEMEINE ANWENDUNG               *",
      "  " + std::string(74, '\xC4'),
      "  5     B\x81ro Meier      089987654         E     Licht ein       A1B2",
      "                   Bitte jetzt Tontaste bet\x84tigen!  ESC- zum DOS",
  };
  for (int row = 1; row <= Screen::kRows; ++row) {
    const std::string& text = rows[row % 5];
    for (int col = 1; col <= Screen::kMaxColumns; ++col) {
      const char ch = col <= static_cast<int>(text.size()) ? text[col - 1] : ' ';
      const std::uint8_t attr = row < 4 ? 0x1F : 0x70;
      screen.poke(col, row, Cell{static_cast<std::uint8_t>(ch), attr});
    }
  }
}

void BM_WholePicture(benchmark::State& state, const char* codeset) {
  const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  TerminalCaps caps;
  std::string error;
  if (!load_terminal_caps("xterm-256color", fd, caps, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  TerminalDisplay display(fd, caps, Screen::kMaxColumns, Screen::kRows, Charset(codeset));
  Screen screen;
  fill_like_the_program(screen);
  for (auto _ : state) {
    display.invalidate();
    display.present(screen);
  }
  close(fd);
}

BENCHMARK_CAPTURE(BM_WholePicture, utf8, "UTF-8");
BENCHMARK_CAPTURE(BM_WholePicture, latin1, "ISO-8859-1");
BENCHMARK_CAPTURE(BM_WholePicture, ascii, "ANSI_X3.4-1968");

}  // namespace
}  // namespace taston

BENCHMARK_MAIN();
