#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "rig/ptt.h"
#include "rig/rig_settings.h"

namespace taston {

// Opening a rig can take long: a rigctld on a host that does not answer, a radio that does not
// reply at the speed set. The start waits for it so long and no longer, nor past a stop signal.
inline constexpr std::chrono::milliseconds kRigOpenLimit{10000};
// After this long the start says what it waits for.
inline constexpr std::chrono::milliseconds kRigAwaitedToldAfter{1000};

// The rig's PTT; nullptr and the reason in error when it cannot be opened or did not answer in
// time, nullptr alone when a stop signal came first (stop_signal() tells). A rig left opening is
// left to itself (call_left_running()). awaited, when given, runs once the open has taken
// kRigAwaitedToldAfter.
std::shared_ptr<Ptt> open_rig(const RigSettings& settings, std::chrono::milliseconds limit,
                              std::string& error, const std::function<void()>& awaited = {});

// Where the rig is looked for, as the user named it: "127.0.0.1:4532", "/dev/ttyUSB0", or its
// model when no place was named.
std::string rig_place(const RigSettings& settings);

}  // namespace taston
