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

#include "audio/sound_devices.h"
#include "audio/sound_output.h"
#include "config/config_locator.h"
#include "config/environment.h"
#include "config/file_system.h"
#include "console/charset.h"
#include "console/console.h"
#include "console/job_control.h"
#include "console/key_decoder.h"
#include "console/key_source.h"
#include "console/stream_keys.h"
#include "console/terminal_caps.h"
#include "console/terminal_display.h"
#include "console/terminal_keys.h"
#include "console/terminal_mode.h"
#include "console/terminal_size.h"
#include "console/terminal_writer.h"
#include "main/exit_notes.h"
#include "main/log_file.h"
#include "main/machine.h"
#include "main/options.h"
#include "main/output_lock.h"
#include "main/output_paths.h"
#include "main/program.h"
#include "main/screen_file.h"
#include "main/screens.h"
#include "main/sent_log.h"
#include "main/settings.h"
#include "main/standard_streams.h"
#include "process/bounded_call.h"
#include "process/resize_request.h"
#include "process/stop_request.h"
#include "rig/ptt_worker.h"
#include "rig/rig_open.h"
#include "time/clock.h"
#include "time/wall_clock.h"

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
  // A sequence from the command line: no key is read, nothing drawn or printed, the terminal
  // (if any) left as it is.
  bool quiet = false;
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
  if (plan.quiet) return true;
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

// Whether the screen is drawn on the terminal standard error writes to: a line written there
// would land in the middle of it.
bool draws_on_standard_error(const TerminalPlan& plan) {
  struct stat drawn {};
  struct stat error {};
  return plan.draw_fd >= 0 && isatty(STDERR_FILENO) && fstat(plan.draw_fd, &drawn) == 0 &&
         fstat(STDERR_FILENO, &error) == 0 && drawn.st_rdev == error.st_rdev;
}

// Keys from the terminal, a pipe or a file; anything else is empty input.
std::unique_ptr<KeySource> open_keys(const TerminalPlan& plan, int escape_delay_ms,
                                     const Charset& charset) {
  if (plan.quiet) return std::make_unique<NoKeys>();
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
        mode(plan.quiet ? -1 : STDIN_FILENO, plan.draw_fd, plan.caps),
        display(plan.draw_fd >= 0
                    ? std::make_unique<TerminalDisplay>(mode.output_fd(), plan.caps,
                                                        plan.size.columns, plan.size.rows, charset)
                    : nullptr),
        keys(open_keys(plan, escape_delay_ms, charset)),
        con(screen, *keys, time, display.get(),
            plan.draw_fd == STDOUT_FILENO || plan.quiet ? nullptr : stdout, &charset) {}

  Screen screen;
  TerminalMode mode;  // before the display, which draws on its output
  std::unique_ptr<TerminalDisplay> display;
  std::unique_ptr<KeySource> keys;
  Console con;
};

// After the program: the sound played out, the terminal restored, then what is left to tell.
int finish(int status, const Settings& settings, const TerminalPlan& terminal, TimeLine& time,
           const ToneWatch& tones, SoundOutput* sound, ConsoleParts& console, bool card_sought,
           const Charset& charset, const SentLog* log, const OutputLock& screen_lock,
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
    for (const ToneWatch::RepeatRisk& risk : tones.repeat_risks()) note_repeat_risk(notes, risk);
    // Sound that no device played: a recording made without one, a server lost mid-session.
    if (const std::string missing = sound->missing_sound(); card_sought && !missing.empty()) {
      notes.add(missing);
    }
    if (const std::string why = sound->recording_error(); !why.empty()) {
      note_recording_cut_short(notes, settings.sound.wav_path, why);
      if (status == 0) status = kUsageStatus;
    }
  }
  if (terminal.quiet && card_sought && status == kNoCardStatus) {
    notes.add("no sound card was found: nothing was sent");
  }
  if (log != nullptr && !log->failure().empty()) {
    notes.add("the log " + *settings.log_path + " could not be written (" + log->failure() +
              "); it holds the sequences sent up to there");
    if (status == 0) status = kUsageStatus;
  }
  if (settings.screen_path &&
      !write_screen_file(console.screen, *settings.screen_path, charset, screen_lock.fd())) {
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

// A rig that takes long to answer (a rigctld that does not) is opened with the start-up message
// on the screen, and after a while the place it is awaited at.
std::shared_ptr<Ptt> open_rig_on_screen(const Settings& settings, const TerminalPlan& terminal,
                                        ConsoleParts& console, std::string& error) {
  if (!console.display) return open_rig(settings.rig, kRigOpenLimit, error);
  // Its text goes to the screen only where the screen is standard output.
  if (terminal.draw_fd == STDOUT_FILENO) startup_message(console.con);
  console.con.present();
  return open_rig(settings.rig, kRigOpenLimit, error, [&] {
    rig_awaited(console.con, rig_place(settings.rig));
    console.con.present();
  });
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
  // Held for the run: a second run on one of them is refused before it writes anything.
  std::string refusal;
  OutputLock recording_lock;
  OutputLock screen_lock;
  if ((!settings.sound.wav_path.empty() &&
       !recording_lock.take({"the recording", settings.sound.wav_path}, refusal)) ||
      (settings.screen_path &&
       !screen_lock.take({"the screen file", *settings.screen_path}, refusal))) {
    return fail(refusal);
  }

  std::string error;
  TerminalPlan terminal;
  terminal.quiet = settings.send || settings.slot;
  if (!plan_terminal(terminal, error)) return fail(error);
  if (settings.log_path == kLogToStandardError && draws_on_standard_error(terminal)) {
    return fail(
        "will not write the log to standard error: it is the terminal the screen is drawn on");
  }
  std::unique_ptr<LogFile> log_file;
  if (settings.log_path) {
    log_file = LogFile::open(*settings.log_path, error);
    if (!log_file) return fail(error);
  }

  const MachinePlan machine =
      plan_machine(settings, terminal.keys_from_terminal, recording_lock.fd());
  SteadyClock clock;
  TimeLine time(clock, /*real_waits=*/true);
  ToneWatch tones(time);
  std::unique_ptr<SoundOutput> sound;
  if (!open_sound(machine, time, sound, error)) return fail(error);
  // Stopped while the device opened: nothing is drawn yet.
  if (const int signal_number = stop_signal(); signal_number != 0) {
    return kSignalStatusBase + signal_number;
  }
  std::unique_ptr<PortBus> bus = build_machine(machine, reach_of(sound.get()), time, error);
  if (!bus) return fail(error);

  ConsoleParts console(terminal, settings.escape_delay_ms, time, charset);
  ExitNotes notes;
  std::shared_ptr<Ptt> rig;
  if (settings.rig.wanted) {
    rig = open_rig_on_screen(settings, terminal, console, error);
    if (!rig) {
      if (stop_signal() == 0) notes.add(error);
      return finish(kUsageStatus, settings, terminal, time, tones, sound.get(), console, false,
                    charset, nullptr, screen_lock, notes);
    }
    // As after the sound device's open: the line goes on from where the clock stands.
    time.resync();
  }
  // The rig's own thread switches its PTT when the real clock reaches each moment the playback
  // asks for.
  std::optional<PttWorker> ptt_worker;
  std::optional<PttKeying> keying;
  if (rig) {
    ptt_worker.emplace(rig, [&time] { return time.real_now_us(); });
    keying.emplace(PttKeying{*ptt_worker, settings.rig.lead_ms, settings.rig.tail_ms});
  }
  Platform platform{console.con,     *bus,  fs, env, keying ? &*keying : nullptr, settings.play,
                    settings.levels, &tones};
  SystemWallClock wall_clock;
  std::optional<SentLog> log;
  if (log_file) log.emplace(wall_clock, settings.log_format, *log_file);
  const OneShot one_shot{.symbols = settings.send, .slot = settings.slot.value_or(0)};
  ConfigFault config_fault = ConfigFault::kNone;
  bool card_sought = false;
  bool slot_empty = false;
  std::vector<PlayOutcome> cuts;
  const int status =
      run_program(platform, ProgramStart{.config = &config,
                                         .config_fault = &config_fault,
                                         .card_sought = &card_sought,
                                         .cuts = &cuts,
                                         .one_shot = terminal.quiet ? &one_shot : nullptr,
                                         .log = log ? &*log : nullptr,
                                         .slot_empty = &slot_empty});

  note_config_fault(notes, config, config_fault, terminal.keys_from_terminal,
                    config_fault == ConfigFault::kFileMissing && config.path
                        ? RealFileSystem::why_not_opened(*config.path)
                        : "");
  for (const PlayOutcome& cut : cuts) note_time_out_cut(notes, *settings.play.time_out_ms, cut);
  if (ptt_worker) {
    // The program finished it (unkeyed, whatever happened); a rig that did not answer is left to
    // itself.
    rig_left_running = !ptt_worker->stop(PttWorker::kStopLimit);
    for (std::string& failure : ptt_worker->failures()) notes.add(std::move(failure));
  }
  if (slot_empty) {
    notes.add(std::string("the key ") + key_for_slot(one_shot.slot) +
              " has no sequence stored: nothing was sent");
  }
  return finish(status, settings, terminal, time, tones, sound.get(), console, card_sought, charset,
                log ? &*log : nullptr, screen_lock, notes);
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
