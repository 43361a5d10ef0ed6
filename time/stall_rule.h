#pragma once

#include <cstdint>

namespace taston {

// What the line's waits ask of the policy for the tone under way (the player's, beside it in
// fm/): the line finds how late the real clock is; the rule says what a stall means inside a
// tone. Without one, every stall moves the line on at once.
class StallRule {
 public:
  virtual ~StallRule() = default;

  // How much later than the stall limit the real clock may be before a wait finds a stall.
  virtual std::int64_t lateness_allowed_us() const = 0;
  // Whether a stall found earlier is held (taken up later): the waits look for none meanwhile.
  virtual bool stall_held() const = 0;
  // A wait found a stall: whether the line moves on by it now (false: the rule holds it).
  virtual bool stall_found() = 0;
  // After each look for a stall: whether the wait ends at once, where the real clock stands.
  virtual bool ends_wait() = 0;
  // Whether the waits need not sleep now (a tone queued whole at the device before it sounds):
  // they then end at once and publish their deadlines.
  virtual bool waits_ahead() const = 0;
  // A wait's sleep reached its deadline in time.
  virtual void deadline_kept() = 0;
};

}  // namespace taston
