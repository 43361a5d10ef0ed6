#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rig/ptt.h"
#include "rig/transmitter.h"

namespace taston {

// Drives a rig's PTT from a thread of its own: the program's thread only queues the changes,
// each with the moment on the time line it is due, and this thread sends each to the rig when
// the real clock reaches that moment. A rig that answers slowly or not at all delays only its
// own commands; what it refuses is kept for the report at the end.
class PttWorker final : public Transmitter {
 public:
  // real_now_us tells where the real clock stands on the time line's scale; it is called from
  // the worker's thread, and not after stop(). The worker owns the PTT: a rig that never answers
  // keeps it, and the thread, after the worker has gone.
  PttWorker(std::shared_ptr<Ptt> ptt, std::function<std::int64_t()> real_now_us);
  ~PttWorker() override;
  PttWorker(const PttWorker&) = delete;
  PttWorker& operator=(const PttWorker&) = delete;

  void switch_at(bool on, std::int64_t line_us) override;
  void switch_off_now() override;
  // stop(kStopLimit); true when it ended with no failure to tell.
  bool finish() override;
  PttAnswers answers(std::chrono::milliseconds limit) override;

  // Unkeys the transmitter at once and waits, at most limit, until the rig has answered (or
  // failed). True when the thread has ended; false when the rig was still busy: the thread is
  // left to it, and the process must end with _exit (the thread may be inside the rig's
  // library). Idempotent; the destructor calls it with a limit of a few seconds.
  bool stop(std::chrono::milliseconds limit);

  // One line for each command the rig did not take, and one when the rig did not answer the
  // last unkey in time. Complete once stop() has returned.
  std::vector<std::string> failures() const;

  // What a healthy rig needs at most to answer, with Hamlib's own pause after an unkey.
  static constexpr std::chrono::milliseconds kStopLimit{2000};
  // An unkey the rig refuses is sent again, this many times in all and this far apart, unless a
  // newer command has come meanwhile (it takes the place of the rest). A key command is not: the
  // moment for it passes, and the next sequence keys anew.
  static constexpr int kUnkeyTries = 3;
  static constexpr std::chrono::milliseconds kUnkeyRetryPause{100};

 private:
  struct State;
  static void run(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::thread thread_;  // joinable until stop(); the stopping thread only
  bool ended_ = false;  // stop() saw the thread end
};

}  // namespace taston
