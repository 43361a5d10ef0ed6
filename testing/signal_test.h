#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "time/resize_request.h"
#include "time/signal_wake.h"
#include "time/stop_request.h"

namespace taston::test {

// The program's signal handlers for one test. Before and after it: no stop recorded, no resize
// pending, an empty wake pipe; afterwards the test process has its own dispositions back.
class SignalTest : public ::testing::Test {
 protected:
  static constexpr int kHandled[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH, SIGPIPE};

  void SetUp() override {
    for (int i = 0; i < kCount; ++i) sigaction(kHandled[i], nullptr, &saved_[i]);
    install_stop_handlers();
    install_resize_handler();
    forget_signals();
    alarm(30);  // a wait that no signal wakes fails the run instead of hanging it
  }
  void TearDown() override {
    alarm(0);
    forget_signals();
    for (int i = 0; i < kCount; ++i) sigaction(kHandled[i], &saved_[i], nullptr);
  }
  static void forget_signals() {
    clear_stop_request();
    take_resize_request();
    drain_signal_wake();
  }

 private:
  static constexpr int kCount = sizeof kHandled / sizeof kHandled[0];
  struct sigaction saved_[kCount] = {};
};

}  // namespace taston::test
