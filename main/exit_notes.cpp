#include "main/exit_notes.h"

namespace taston {

std::string ExitNotes::text() const {
  std::string text;
  for (const std::string& line : lines_) text += "taston: " + line + "\n";
  return text;
}

void ExitNotes::print(std::FILE* out) const {
  const std::string all = text();
  std::fwrite(all.data(), 1, all.size(), out);
  std::fflush(out);
}

}  // namespace taston
