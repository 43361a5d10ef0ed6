#pragma once

namespace taston {

// Stopped and continued as full-screen programs are: SIGTSTP (kill -TSTP; Ctrl+Z stays a key)
// puts the terminal back to normal and then stops the program; SIGCONT, however it was stopped
// (SIGSTOP too), puts the terminal in the program's mode again and draws the whole screen anew.
// kIgnored: SIGTSTP is not taken at all, for a run that must not be stopped half-way through.
enum class TerminalStop { kTaken, kIgnored };
void install_job_control_handlers(TerminalStop terminal_stop = TerminalStop::kTaken);

// With kIgnored, a continue in the background (bg) leaves the terminal to the job in front:
// setting its mode from there would stop the program again at once (SIGTTOU), mid-sequence. The
// key wait calls this: false while the program is still in the background; true once it has the
// terminal, its mode and the whole screen put back the first time.
bool resume_when_in_front();

}  // namespace taston
