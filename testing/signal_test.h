#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "process/resize_request.h"
#include "process/signal_wake.h"
#include "process/stop_request.h"

namespace taston::test {

// The program's signal handlers for one test. Before and after it: no stop recorded, no resize
// pending, an empty wake pipe; afterwards the test process has its own dispositions back.
class SignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int signal_number : handled()) {
      sigaction(signal_number, nullptr, &saved_[signal_number]);
      // A signal the test process was started with ignored (a background job's SIGINT) would
      // stay ignored by the program's handlers.
      signal(signal_number, SIG_DFL);
    }
    install_stop_handlers();
    install_resize_handler();
    forget_signals();
    // A wait that no signal wakes fails the run instead of hanging it: SIGALRM ends the process
    // here, not the program's way.
    signal(SIGALRM, SIG_DFL);
    alarm(30);
  }
  void TearDown() override {
    alarm(0);
    forget_signals();
    for (int signal_number : handled()) sigaction(signal_number, &saved_[signal_number], nullptr);
  }
  static void forget_signals() {
    clear_stop_request();
    take_resize_request();
    drain_signal_wake();
  }

 private:
  static std::vector<int> handled() {
    std::vector<int> signals(stop_signals().begin(), stop_signals().end());
    signals.push_back(SIGWINCH);
    signals.push_back(SIGPIPE);
    return signals;
  }
  struct sigaction saved_[NSIG] = {};
};

}  // namespace taston::test
