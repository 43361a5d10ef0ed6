#pragma once

#include <memory>
#include <string>

#include "rig/ptt.h"
#include "rig/rig_settings.h"

struct s_rig;

namespace taston {

// A rig's PTT through Hamlib: a radio on its control port, a PTT-only interface (serial RTS or
// DTR, CM108, GPIO, parallel) on Hamlib's dummy rig, or a rigctld over the network (model 2).
// Hamlib's own messages are off unless asked for (RigSettings::debug_level): they go to stderr,
// which is often the terminal the screen is drawn on.
class HamlibPtt final : public Ptt {
 public:
  // nullptr and a message in error when Hamlib does not know the model, refuses a setting or
  // cannot open the rig.
  static std::unique_ptr<HamlibPtt> open(const RigSettings& settings, std::string& error);
  ~HamlibPtt() override;
  HamlibPtt(const HamlibPtt&) = delete;
  HamlibPtt& operator=(const HamlibPtt&) = delete;

  bool set(bool on, std::string& error) override;

 private:
  HamlibPtt(s_rig* rig, bool data) : rig_(rig), data_(data) {}
  s_rig* rig_;
  bool data_;         // keyed as "on, data port"
  bool open_ = true;  // false after an open anew that failed: the next command tries again
};

}  // namespace taston
