// taston: the program on a Linux terminal, with the emulated OPL2 card on its port bus.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "audio/bounded_call.h"
#include "audio/sound_output.h"
#include "config/environment.h"
#include "config/file_system.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/key_decoder.h"
#include "console/resize_request.h"
#include "console/stop_request.h"
#include "console/stream_keys.h"
#include "console/terminal_caps.h"
#include "console/terminal_display.h"
#include "console/terminal_keys.h"
#include "console/terminal_mode.h"
#include "console/terminal_size.h"
#include "fm/blaster.h"
#include "main/exit_notes.h"
#include "main/program.h"
#include "main/screen_file.h"
#include "ports/emulated_card.h"
#include "ports/hardware_bus.h"

namespace taston {
namespace {

constexpr int kUsageError = 2;

int fail(const std::string& message) {
  std::fprintf(stderr, "taston: %s\n", message.c_str());
  return kUsageError;
}

// Where the screen is drawn: standard output when it is a terminal, else the controlling
// terminal when the keys come from it; -1 when there is none.
int open_drawing_terminal(bool keys_from_terminal) {
  if (isatty(STDOUT_FILENO)) return STDOUT_FILENO;
  if (keys_from_terminal) return open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  return -1;
}

// Keys can come from a pipe or a file as well as from the terminal.
bool stdin_is_batch_input() {
  struct stat st {};
  return fstat(STDIN_FILENO, &st) == 0 &&
         (S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode) || S_ISSOCK(st.st_mode));
}

int run(const Environment& env) {
  // First of all, so that no library takes these signals over and a stop that comes during the
  // start-up is seen at the first wait.
  install_stop_handlers();
  install_resize_handler();

  const bool keys_from_terminal = isatty(STDIN_FILENO);
  const int draw_fd = open_drawing_terminal(keys_from_terminal);
  if (draw_fd < 0 && !stdin_is_batch_input()) {
    return fail(
        "no terminal to draw on and no keys from a pipe or file; start it in a terminal "
        "or pipe the keys in (see README)");
  }

  TerminalCaps caps;
  TerminalSize size{Screen::kMaxColumns, Screen::kRows};
  if (draw_fd >= 0) {
    std::string error;
    if (!load_terminal_caps(nullptr, draw_fd, caps, error)) return fail(error);
    read_terminal_size(draw_fd, size);
  }

  std::optional<std::uint16_t> blaster_port;
  if (const std::uint16_t port = blaster_address(env.get("BLASTER")); port != 0) {
    blaster_port = port;
  }

  const std::string opl = env.get("TASTON_OPL") ? env.get("TASTON_OPL") : "";
  const bool card_wanted = opl.empty() || opl == "emulated";
  std::unique_ptr<PortBus> bus;
  if (opl == "hardware") {
    std::string error;
    bus = HardwareBus::open(blaster_port, error);
    if (!bus) return fail(error);
  } else if (!card_wanted && opl != "none") {
    return fail("TASTON_OPL must be \"emulated\", \"hardware\" or \"none\", not \"" + opl + "\"");
  }

  SteadyClock clock;
  TimeLine time(clock, /*real_waits=*/true);

  std::unique_ptr<SoundOutput> sound;
  if (card_wanted) {
    SoundOptions options;
    if (const char* wav = env.get("TASTON_WAV")) options.wav_path = wav;
    std::string error;
    sound = SoundOutput::open(options, time, error);
    if (!sound) return fail(error);
    // Stopped while the device opened: nothing is drawn yet.
    if (const int signal_number = stop_signal(); signal_number != 0) {
      return kSignalStatusBase + signal_number;
    }
    // Keys from a pipe and nobody listening: the recording need not take real time.
    if (!keys_from_terminal && !sound->device_open() && sound->recording()) {
      time.set_real_waits(false);
    }
    // Opening a device can take a while; the line starts from where the clock stands after it.
    time.resync();
  }
  const bool card_present = sound && (sound->device_open() || sound->recording());

  if (card_present) {
    bus = std::make_unique<EmulatedCard>(time, *sound, blaster_port);
  } else if (!bus) {
    bus = std::make_unique<EmptyBus>();
  }

  Screen screen(std::clamp(size.columns, 1, Screen::kMaxColumns));
  std::unique_ptr<TerminalDisplay> display;
  if (draw_fd >= 0) {
    display = std::make_unique<TerminalDisplay>(draw_fd, caps, size.columns, size.rows);
  }
  TerminalMode mode(STDIN_FILENO, draw_fd, caps);

  std::unique_ptr<KeySource> keys;
  if (keys_from_terminal) {
    keys = std::make_unique<TerminalKeys>(STDIN_FILENO, KeyDecoder(caps.keys));
  } else {
    keys = std::make_unique<StreamKeys>(STDIN_FILENO);
  }

  Console con(screen, *keys, time, display.get(), isatty(STDOUT_FILENO) ? nullptr : stdout);
  RealFileSystem fs;
  Platform platform{con, *bus, fs, env};
  int status = run_program(platform);

  if (sound) sound->finish(time.now_us());
  mode.restore();
  // The shell's prompt goes on the line below the exit text, not into it.
  if (draw_fd >= 0 && !(display && display->failed())) {
    [[maybe_unused]] const ssize_t written = write(draw_fd, "\r\n", 2);
  }
  std::fflush(stdout);
  ExitNotes notes;
  if (sound && sound->device_unanswered()) notes.add(sound->device_error());
  if (const char* path = env.get("TASTON_SCREEN")) {
    if (!write_screen_file(screen, path)) {
      notes.add(std::string("cannot write the screen to ") + path + ": " + std::strerror(errno));
    }
  }
  notes.print(stderr);
  // A stop that came after the flow had ended (while the sound played out) still tells.
  if (const int signal_number = stop_signal(); signal_number != 0) {
    status = kSignalStatusBase + signal_number;
  }
  return status;
}

}  // namespace
}  // namespace taston

int main() {
  taston::ProcessEnvironment env;
  const int status = taston::run(env);
  // A sound library call that never returned may hold what exit()'s handlers wait for.
  if (taston::call_left_running()) {
    std::fflush(nullptr);
    _exit(status);
  }
  return status;
}
