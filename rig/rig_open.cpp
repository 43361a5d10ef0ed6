/*
 * Opens the rig's PTT through call_within(), which stops waiting at the limit or on a stop signal.
 * The opening thread leaves its result in a shared RigOpening, and the caller reads it only when
 * the call ended in neither of those ways.
 */
#include "rig/rig_open.h"

#include <mutex>

#include "process/bounded_call.h"
#include "rig/hamlib_ptt.h"

namespace taston {

namespace {

// Shared with the opening thread, which may outlive the wait.
struct RigOpening {
  std::mutex mutex;
  std::shared_ptr<Ptt> ptt;  // guarded by mutex
  std::string error;         // guarded by mutex
};

}  // namespace

std::string rig_place(const RigSettings& settings) {
  return settings.rig_file.empty() ? "Hamlib model " + std::to_string(settings.model)
                                   : settings.rig_file;
}

std::shared_ptr<Ptt> open_rig(const RigSettings& settings, std::chrono::milliseconds limit,
                              std::string& error, const std::function<void()>& awaited) {
  const WaitNotice notice{kRigAwaitedToldAfter, awaited};
  // Held by the lambda by value, like settings: after a timeout the caller's references may be
  // gone while the open still runs.
  auto opening = std::make_shared<RigOpening>();
  const BoundedCallEnd end = call_within(
      [opening, settings] {
        std::string open_error;
        // Opened before the lock is taken, so the mutex covers just the two moves.
        std::shared_ptr<Ptt> ptt = HamlibPtt::open(settings, open_error);
        const std::lock_guard lock(opening->mutex);
        opening->ptt = std::move(ptt);
        opening->error = std::move(open_error);
      },
      limit, StopsHeeded::kAny, awaited ? &notice : nullptr);
  // error stays untouched here, which tells a stop from a failure.
  if (end == BoundedCallEnd::kStopped) return nullptr;
  if (end == BoundedCallEnd::kTimedOut) {
    // Whole seconds, rounded down: 10000 ms reads "10 s", 1500 ms "1 s".
    error = "the rig did not answer within " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
            " s (Hamlib model " + std::to_string(settings.model) +
            (settings.rig_file.empty() ? "" : " at " + settings.rig_file) + ")";
    return nullptr;
  }
  const std::lock_guard lock(opening->mutex);
  if (!opening->ptt) error = opening->error;
  return opening->ptt;
}

}  // namespace taston
