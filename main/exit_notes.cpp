#include "main/exit_notes.h"

namespace taston {

void ExitNotes::print(std::FILE* out) const {
  for (const std::string& line : lines_) std::fprintf(out, "taston: %s\n", line.c_str());
  std::fflush(out);
}

}  // namespace taston
