#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "console/terminal_caps.h"

namespace taston {

// Tells the control strings a terminal renderer builds from terminfo apart from everything else
// it writes. A frame passes when, after every known string is taken out, what is left is UTF-8
// text without a C0 control, DEL or C1 control: no byte of the screen's own text may reach the
// terminal as a control.
class EmittedControls {
 public:
  explicit EmittedControls(const std::vector<std::string>& known);

  // Every string the terminal display may send for these capabilities.
  static EmittedControls for_display(const TerminalCaps& caps);

  // Empty when the bytes pass, else what is wrong and where.
  std::string find_stray(std::string_view bytes) const;

 private:
  // Length of the longest known string at the start of bytes, 0 when none is there.
  std::size_t known_at(std::string_view bytes) const;

  // Looked up by string_view, so that trying a length costs no copy.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::unordered_set<std::string, Hash, std::equal_to<>> known_;
  std::vector<std::size_t> lengths_;  // of the known strings, longest first
};

}  // namespace taston
