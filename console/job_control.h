#pragma once

namespace taston {

// Stopped and continued as full-screen programs are: SIGTSTP (kill -TSTP; Ctrl+Z stays a key)
// puts the terminal back to normal and then stops the program; SIGCONT, however it was stopped
// (SIGSTOP too), puts the terminal in the program's mode again and draws the whole screen anew.
// kIgnored: SIGTSTP is not taken at all, for a run that must not be stopped half-way through.
enum class TerminalStop { kTaken, kIgnored };
void install_job_control_handlers(TerminalStop terminal_stop = TerminalStop::kTaken);

}  // namespace taston
