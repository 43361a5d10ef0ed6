#pragma once

#include "console/screen.h"

namespace taston {

// Where the screen model is shown. The terminal draws it; tests and batch runs have none.
class Display {
 public:
  virtual ~Display() = default;
  // Brings the shown picture up to date with the model (only what changed) and rings its bells,
  // as far as it can without waiting.
  virtual void present(Screen& screen) = 0;
  // False while part of the picture has not reached the display yet: present() again later.
  virtual bool up_to_date() const { return true; }
  // The terminal has a new size: the display finds it out, and its next present draws it all.
  virtual void terminal_resized() {}
  // How many columns it has, by which the screen is narrow or wide; 0 when it does not say.
  virtual int columns() const { return 0; }
};

}  // namespace taston
