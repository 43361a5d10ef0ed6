#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "rig/ptt.h"
#include "rig/rig_settings.h"

namespace taston {

// Opening a rig can take long: a rigctld on a host that does not answer, a radio that does not
// reply at the speed set. The start waits for it so long and no longer, nor past a stop signal.
inline constexpr std::chrono::milliseconds kRigOpenLimit{10000};

// The rig's PTT; nullptr and the reason in error when it cannot be opened or did not answer in
// time, nullptr alone when a stop signal came first (stop_signal() tells). A rig left opening is
// left to itself (call_left_running()).
std::shared_ptr<Ptt> open_rig(const RigSettings& settings, std::chrono::milliseconds limit,
                              std::string& error);

}  // namespace taston
