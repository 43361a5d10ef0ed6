#pragma once

#include <string>

namespace taston {

// The PTT line of a rig, switched and answered in the caller's time (slowly, perhaps, or not at
// all when the rig has gone away).
class Ptt {
 public:
  virtual ~Ptt() = default;
  // False and the rig's reason in error when the rig did not take the command.
  virtual bool set(bool on, std::string& error) = 0;
};

}  // namespace taston
