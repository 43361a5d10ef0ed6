#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
  KeyAnswer key_answer() override;
  void key_dropped(std::int64_t line_us) override;
  // stop(kStopLimit); true when it ended with no failure to tell.
  bool finish() override;
  PttAnswers answers(std::chrono::milliseconds limit) override;

  // Unkeys the transmitter at once and waits, at most limit, until the rig has confirmed it (sent
  // again meanwhile as often as it is refused) or the limit has passed. True when the thread has
  // ended; false when the rig was still busy with a command: the thread is left to it, and the
  // process must end with _exit (the thread may be inside the rig's library). Idempotent; the
  // destructor calls it with a limit of a few seconds.
  bool stop(std::chrono::milliseconds limit);

  // One line for each command the rig did not take, each unkey it took late, each PTT on whose
  // sequence was dropped, and one when the rig did not answer the last unkey in time. Complete
  // once stop() has returned.
  std::vector<std::string> failures() const;

  // What a healthy rig needs at most to answer, with Hamlib's own pause after an unkey.
  static constexpr std::chrono::milliseconds kStopLimit{2000};
  // An unkey the rig refuses (its connection gone, say) is sent again this far apart, opening the
  // rig anew each time, until the rig takes it, a newer command comes due (another unkey merges
  // into it), or the stop's limit passes. A key command is not: its moment passes, and its
  // sequence is dropped.
  static constexpr std::chrono::milliseconds kUnkeyRetryPause{250};
  // An unkey confirmed later than this after its moment is told.
  static constexpr std::chrono::milliseconds kLateUnkey{1000};

 private:
  struct State;
  static void run(const std::shared_ptr<State>& state);
  struct Command;
  struct Failure;
  static void send(State& state, std::unique_lock<std::mutex>& lock, const Command& command);

  std::shared_ptr<State> state_;
  std::thread thread_;  // joinable until stop(); the stopping thread only
  bool ended_ = false;  // stop() saw the thread end
};

}  // namespace taston
