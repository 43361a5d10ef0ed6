#include "main/screen_file.h"

#include <cstdio>

#include "console/cp437.h"

namespace taston {

std::string screen_as_text(const Screen& screen) {
  std::string text;
  for (int row = 1; row <= screen.rows(); ++row) {
    for (int col = 1; col <= screen.columns(); ++col) {
      append_utf8(text, cp437_glyph(screen.cell(col, row).ch));
    }
    text += '\n';
  }
  return text;
}

bool write_screen_file(const Screen& screen, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const std::string text = screen_as_text(screen);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace taston
