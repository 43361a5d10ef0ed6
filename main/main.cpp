// taston: the program on a Linux terminal, with the emulated OPL2 card on its port bus.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "audio/opl_core.h"
#include "audio/sound_devices.h"
#include "audio/sound_output.h"
#include "config/config_locator.h"
#include "config/environment.h"
#include "config/file_system.h"
#include "console/charset.h"
#include "console/console.h"
#include "console/job_control.h"
#include "console/key_decoder.h"
#include "console/no_keys.h"
#include "console/stream_keys.h"
#include "console/terminal_caps.h"
#include "console/terminal_display.h"
#include "console/terminal_keys.h"
#include "console/terminal_mode.h"
#include "console/terminal_size.h"
#include "console/terminal_writer.h"
#include "fm/chip.h"
#include "main/exit_notes.h"
#include "main/options.h"
#include "main/output_paths.h"
#include "main/program.h"
#include "main/screen_file.h"
#include "main/settings.h"
#include "main/standard_streams.h"
#include "ports/emulated_card.h"
#include "ports/hardware_bus.h"
#include "rig/ptt_worker.h"
#include "rig/rig_open.h"
#include "time/bounded_call.h"
#include "time/clock.h"
#include "time/resize_request.h"
#include "time/stop_request.h"

namespace taston {
namespace {

// A rig that never answered still has the PTT worker's thread inside its library.
bool rig_left_running = false;

int fail(const std::string& message) {
  std::fprintf(stderr, "taston: %s\n", message.c_str());
  return kUsageStatus;
}

// Where the keys come from and where the screen is drawn.
struct TerminalPlan {
  bool keys_from_terminal = false;
  int draw_fd = -1;  // -1: nothing to draw on
  TerminalCaps caps;
  TerminalSize size{Screen::kMaxColumns, Screen::kRows};
};

// Keys can come from a pipe or a file as well as from the terminal.
bool stdin_is_batch_input() {
  struct stat st {};
  return fstat(STDIN_FILENO, &st) == 0 &&
         (S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode) || S_ISSOCK(st.st_mode));
}

// The screen goes to standard output when it is a terminal, else to the controlling terminal
// when the keys come from it. Without either nothing is drawn.
bool plan_terminal(TerminalPlan& plan, std::string& error) {
  plan.keys_from_terminal = isatty(STDIN_FILENO);
  if (isatty(STDOUT_FILENO)) {
    plan.draw_fd = STDOUT_FILENO;
  } else if (plan.keys_from_terminal) {
    // Without blocking, as every output is opened (a terminal line may wait for its carrier).
    plan.draw_fd = open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (plan.draw_fd >= 0) fcntl(plan.draw_fd, F_SETFL, fcntl(plan.draw_fd, F_GETFL) & ~O_NONBLOCK);
  }
  if (plan.draw_fd < 0) return true;
  if (!load_terminal_caps(nullptr, plan.draw_fd, plan.caps, error)) return false;
  read_terminal_size(plan.draw_fd, plan.size);
  return true;
}

// How far the line may run ahead of the real clock with the emulated card: the register writes
// before a tone's wait are made in one go (with a millisecond to spare), the wait then sleeps to
// its end.
constexpr std::int64_t kStampedWritesLeadUs = (FmChip::kToneWritesMs + 1) * std::int64_t{1000};

// The emulated card's sound: the device and the recording. Null when the card is not wanted.
bool open_sound(const Settings& settings, const TerminalPlan& terminal, TimeLine& time,
                std::unique_ptr<SoundOutput>& sound, std::string& error) {
  if (settings.opl != OplChoice::kEmulated) return true;
  sound = SoundOutput::open(settings.sound, time, error);
  if (!sound) return false;
  // Keys from a pipe and nobody listening: the recording need not take real time. A
  // transmitter, though, is keyed in real time.
  if (!terminal.keys_from_terminal && !sound->device_open() && sound->recording() &&
      !settings.rig.wanted) {
    time.set_real_waits(false);
  }
  // Opening a device can take a while; the line starts from where the clock stands after it.
  time.resync();
  time.set_sound_live(sound->device_open());
  return true;
}

// What the ports lead to: the real chip, the emulated card when its sound can go somewhere,
// else a bus with no card on it.
std::unique_ptr<PortBus> open_bus(const Settings& settings, TimeLine& time, SoundOutput* sound,
                                  std::string& error) {
  if (settings.opl == OplChoice::kHardware) return HardwareBus::open(settings.blaster_port, error);
  if (sound != nullptr && (sound->device_open() || sound->recording())) {
    // Its writes are stamped and queued: the 1 ms waits between them need not sleep.
    time.set_lead_allowance_us(kStampedWritesLeadUs);
    return std::make_unique<EmulatedCard>(time, *sound, settings.blaster_port);
  }
  return std::make_unique<EmptyBus>();
}

// Keys from the terminal, a pipe or a file; anything else is empty input.
std::unique_ptr<KeySource> open_keys(const TerminalPlan& plan, int escape_delay_ms,
                                     const Charset& charset) {
  if (plan.keys_from_terminal) {
    return std::make_unique<TerminalKeys>(STDIN_FILENO, KeyDecoder(plan.caps.keys, charset),
                                          escape_delay_ms);
  }
  if (stdin_is_batch_input()) return std::make_unique<StreamKeys>(STDIN_FILENO);
  return std::make_unique<NoKeys>();
}

// The console on the terminal of the plan, or on standard input and output alone; its text in
// the locale's character set.
struct ConsoleParts {
  ConsoleParts(const TerminalPlan& plan, int escape_delay_ms, TimeLine& time,
               const Charset& charset)
      : screen(std::clamp(plan.size.columns, 1, Screen::kMaxColumns)),
        mode(STDIN_FILENO, plan.draw_fd, plan.caps),
        display(plan.draw_fd >= 0
                    ? std::make_unique<TerminalDisplay>(mode.output_fd(), plan.caps,
                                                        plan.size.columns, plan.size.rows, charset)
                    : nullptr),
        keys(open_keys(plan, escape_delay_ms, charset)),
        con(screen, *keys, time, display.get(), plan.draw_fd == STDOUT_FILENO ? nullptr : stdout,
            &charset) {}

  Screen screen;
  TerminalMode mode;  // before the display, which draws on its output
  std::unique_ptr<TerminalDisplay> display;
  std::unique_ptr<KeySource> keys;
  Console con;
};

// After the program: the sound played out, the terminal restored, then what is left to tell.
int finish(int status, const Settings& settings, const TerminalPlan& terminal, TimeLine& time,
           SoundOutput* sound, ConsoleParts& console, bool card_sought, const Charset& charset,
           ExitNotes& notes) {
  if (sound != nullptr) sound->finish(time.now_us());
  // A terminal that does not read is waited for only so long, and hardly at all after a stop.
  OutputDeadline deadline;
  if (console.display) console.display->finish(console.screen, deadline);
  console.mode.restore(deadline);
  std::fflush(stdout);
  if (sound != nullptr) {
    if (sound->device_unanswered()) {
      notes.add(sound->device_error());
    } else if (card_sought && settings.sound.use_device && !sound->device_open() &&
               !sound->recording()) {
      // Why the card screen found no card; where no card was looked for, there is nothing to say.
      note_no_device(notes, sound->device_error());
    }
    for (const TimeLine::RepeatRisk& risk : time.repeat_risks()) note_repeat_risk(notes, risk);
    // Sound that no device played: a recording made without one, a server lost mid-session.
    if (const std::string missing = sound->missing_sound(); card_sought && !missing.empty()) {
      notes.add(missing);
    }
    if (const std::string why = sound->recording_error(); !why.empty()) {
      note_recording_cut_short(notes, settings.sound.wav_path, why);
      if (status == 0) status = kUsageStatus;
    }
  }
  if (settings.screen_path && !write_screen_file(console.screen, *settings.screen_path, charset)) {
    notes.add(screen_file_fault(*settings.screen_path, errno));
    if (status == 0) status = kUsageStatus;
  }
  if (terminal.draw_fd >= 0) {
    TerminalSize size = terminal.size;
    read_terminal_size(terminal.draw_fd, size);
    note_small_terminal(notes, size);
  }
  // On a terminal that has stopped reading, within what is left of the wait for it.
  if (isatty(STDERR_FILENO)) {
    write_text_within(STDERR_FILENO, notes.text(), deadline);
  } else {
    notes.print(stderr);
  }
  // A stop that came after the flow had ended (while the sound played out) still tells.
  if (const int signal_number = stop_signal(); signal_number != 0) {
    status = kSignalStatusBase + signal_number;
  }
  return status;
}

int run(const Settings& settings, const Environment& env) {
  // First of all, so that no library takes these signals over and a stop that comes during the
  // start-up is seen at the first wait.
  install_stop_handlers();
  install_resize_handler();
  // A program stopped in the middle of a sequence would leave the transmitter keyed for as long
  // as it stays stopped: with a rig, a terminal stop is not taken.
  install_job_control_handlers(settings.rig.wanted ? TerminalStop::kIgnored : TerminalStop::kTaken);
  // Past a file size limit a write fails and is told like one to a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  // Once, before any library's thread could look at the locale meanwhile.
  const Charset charset(locale_codeset());

  RealFileSystem fs;
  const ConfigLocation config =
      settings.config_file ? named_config(*settings.config_file) : locate_config(fs, env);
  // Before any file is opened: an output must not destroy what the program reads.
  if (const std::string refusal = refuse_outputs(settings, config, fs, env); !refusal.empty()) {
    return fail(refusal);
  }

  std::string error;
  TerminalPlan terminal;
  if (!plan_terminal(terminal, error)) return fail(error);

  std::shared_ptr<Ptt> rig;
  if (settings.rig.wanted) {
    rig = open_rig(settings.rig, kRigOpenLimit, error);
    if (const int signal_number = stop_signal(); signal_number != 0) {
      return kSignalStatusBase + signal_number;
    }
    if (!rig) return fail(error);
  }

  OplCore::set_default_path(settings.chip_path);
  SteadyClock clock;
  TimeLine time(clock, /*real_waits=*/true);
  std::unique_ptr<SoundOutput> sound;
  if (!open_sound(settings, terminal, time, sound, error)) return fail(error);
  // Stopped while the device opened: nothing is drawn yet.
  if (const int signal_number = stop_signal(); signal_number != 0) {
    return kSignalStatusBase + signal_number;
  }
  time.set_stall_limit_us(sound ? sound->stall_limit_us() : SoundOutput::kDeviceLatencyUs);
  std::unique_ptr<PortBus> bus = open_bus(settings, time, sound.get(), error);
  if (!bus) return fail(error);

  ConsoleParts console(terminal, settings.escape_delay_ms, time, charset);
  // The rig's own thread switches its PTT when the real clock reaches each moment the playback
  // asks for.
  std::optional<PttWorker> ptt_worker;
  std::optional<PttKeying> keying;
  if (rig) {
    ptt_worker.emplace(rig, [&time] { return time.real_now_us(); });
    keying.emplace(PttKeying{*ptt_worker, settings.rig.lead_ms, settings.rig.tail_ms});
  }
  Platform platform{console.con, *bus, fs, env, keying ? &*keying : nullptr};
  ConfigFault config_fault = ConfigFault::kNone;
  bool card_sought = false;
  const int status = run_program(platform, ProgramStart{&config, &config_fault, &card_sought});

  ExitNotes notes;
  note_config_fault(notes, config, config_fault, terminal.keys_from_terminal,
                    config_fault == ConfigFault::kFileMissing && config.path
                        ? RealFileSystem::why_not_opened(*config.path)
                        : "");
  if (ptt_worker) {
    // The program finished it (unkeyed, whatever happened); a rig that did not answer is left to
    // itself.
    rig_left_running = !ptt_worker->stop(PttWorker::kStopLimit);
    for (std::string& failure : ptt_worker->failures()) notes.add(std::move(failure));
  }
  return finish(status, settings, terminal, time, sound.get(), console, card_sought, charset,
                notes);
}

// An answer that did not reach standard output completely (a full disk, a closed pipe) is no
// answer: status 2, as for any incomplete result.
int answered() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  return fail(std::string("cannot write the answer to standard output: ") + std::strerror(errno));
}

// Options that answer and end before anything starts; -1 when the program is to run.
int answer_options(const Options& options) {
  if (options.help) {
    std::fputs(usage_text().c_str(), stdout);
    return answered();
  }
  if (options.version) {
    std::fputs(version_text().c_str(), stdout);
    return answered();
  }
  if (options.list_devices) {
    const SoundDevices devices = list_sound_devices();
    if (!devices.error.empty()) return fail("no sound device: " + devices.error);
    for (const std::string& name : devices.names) std::printf("%s\n", name.c_str());
    // Standard output holds the names alone.
    std::fprintf(stderr, "taston: the devices of SDL's %s driver\n", devices.driver.c_str());
    return answered();
  }
  return -1;
}

// A fault in the command line: its line and the usage hint.
int bad_command_line(const std::string& message) {
  std::fprintf(stderr, "taston: %s\n%s\n", message.c_str(), kUsageHint);
  return kUsageStatus;
}

// From the command line to the exit status.
int start(int argc, char* argv[]) {
  // Before SDL, Hamlib or terminfo read theirs: an empty variable is an unset one.
  ProcessEnvironment::unset_empty_variables();
  const ParsedOptions parsed = parse_options(argc, argv);
  if (!parsed.error.empty()) return bad_command_line(parsed.error);
  if (const int status = answer_options(parsed.options); status >= 0) return status;

  ProcessEnvironment env;
  Settings settings;
  SettingFault fault;
  if (!resolve_settings(parsed.options, env, settings, fault)) {
    // A value the command line gave is told as a bad command line, with the hint.
    return fault.from_option ? bad_command_line(fault.message) : fail(fault.message);
  }
  return run(settings, env);
}

}  // namespace
}  // namespace taston

// Before any library's initialisation, which may open files (one makes a socket pair) and would
// take descriptor 0 when standard input is closed.
__attribute__((section(".preinit_array"),
               used)) static void (*const open_streams_first)(int, char**, char**) =
    [](int, char**, char**) { taston::open_missing_standard_streams(); };

int main(int argc, char* argv[]) {
  const int status = taston::start(argc, argv);
  // A sound library call that never returned may hold what exit()'s handlers wait for.
  if (taston::call_left_running() || taston::rig_left_running) {
    std::fflush(nullptr);
    _exit(status);
  }
  return status;
}
