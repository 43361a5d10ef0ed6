#pragma once

#include <termios.h>

#include <atomic>
#include <string>

#include "console/terminal_caps.h"
#include "console/terminal_writer.h"

namespace taston {

// The terminal set up for the program: keys come unechoed and one by one, Ctrl-C still
// interrupts, the keypad sends its application sequences, and the picture is written without
// ever waiting for the terminal (output_fd()). restore() undoes all of it but leaves the picture
// on the terminal as the program left it.
class TerminalMode {
 public:
  // input_fd is the terminal the keys come from; output_fd is where the picture goes. When
  // input_fd is not a terminal its settings stay; when output_fd is not one nothing is written to
  // it; when neither is, active() is false.
  TerminalMode(int input_fd, int output_fd, const TerminalCaps& caps);
  ~TerminalMode();
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;

  bool active() const { return active_.load(); }
  // The terminal of output_fd opened anew without blocking (so the shell's own descriptor keeps
  // its flags), or output_fd itself, made non-blocking for as long as the mode lasts, where it
  // cannot be opened again; output_fd when it is no terminal.
  int output_fd() const { return writer_fd_; }

  // Puts the original terminal settings back and switches the keypad mode, the attributes and
  // the cursor back to normal, waiting for a terminal that does not read them only until the
  // deadline. Does so once; later calls do nothing.
  void restore(OutputDeadline& deadline);
  void restore() {
    OutputDeadline deadline;
    restore(deadline);
  }

  // Restores the newest active TerminalMode, if any: for signal handlers.
  static void restore_current();
  // For the job-control signals: the newest active mode's terminal back to normal before the
  // program stops (SIGTSTP), and in the program's mode again once it continues (SIGCONT).
  static void suspend_current();
  static void resume_current();
  // Whether the newest active mode's keys come from a terminal another job has in the foreground
  // (the program was continued with bg): its settings are not the program's to set then.
  static bool current_in_background();
  // The same for a signal handler that ends the program: does not wait for the picture to reach
  // the terminal, and also finishes a restore() that the signal interrupted.
  static void restore_current_at_once();

 private:
  int input_fd_;
  int writer_fd_;
  bool own_writer_fd_ = false;  // writer_fd_ was opened here
  int shared_flags_ = -1;       // output_fd's own flags, where it was made non-blocking
  termios saved_{};
  std::string restore_bytes_;  // rmkx, sgr0 and cnorm, made before anything can interrupt
  bool drawing_ = false;       // output_fd is a terminal
  std::string keypad_on_;
  termios raw_{};
  bool raw_set_ = false;  // input_fd's settings were changed
  std::atomic<bool> active_{false};
  std::atomic<bool> restored_{false};  // a restore has run to its end
  // Continue handlers inside resume_current(): a restore waits for them to leave, so that none
  // puts the program's settings back after it.
  std::atomic<int> resuming_{0};
  TerminalMode* previous_ = nullptr;

  // Another job has the terminal in the foreground (the program runs in the background).
  bool terminal_taken() const;
  // The terminal's own settings and the restore bytes, without waiting for the terminal: for
  // signal handlers. Left to the shell while the program runs in the background.
  void put_back_at_once() const;
  void open_writer(int output_fd);
  void output_flags_back() const;
};

}  // namespace taston
