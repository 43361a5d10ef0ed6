#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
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
  // the worker's thread.
  PttWorker(Ptt& ptt, std::function<std::int64_t()> real_now_us);
  ~PttWorker() override;
  PttWorker(const PttWorker&) = delete;
  PttWorker& operator=(const PttWorker&) = delete;

  void switch_at(bool on, std::int64_t line_us) override;
  void switch_off_now() override;

  // Unkeys the transmitter at once, waits until the rig has answered (or failed) and ends the
  // thread. Idempotent; the destructor calls it.
  void stop();

  // One line for each command the rig did not take. Complete once stop() has returned.
  std::vector<std::string> failures() const;

 private:
  struct Command {
    bool on = false;
    std::int64_t due_us = 0;
  };
  void run();
  void replace_queue_with_off();

  Ptt& ptt_;
  std::function<std::int64_t()> real_now_us_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Command> queue_;          // guarded by mutex_
  bool stopping_ = false;              // guarded by mutex_
  std::vector<std::string> failures_;  // guarded by mutex_
  bool stopped_ = false;               // the stopping thread only
  std::thread thread_;
};

}  // namespace taston
