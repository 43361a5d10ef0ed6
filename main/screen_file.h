#pragma once

#include <string>

#include "console/screen.h"

namespace taston {

// The screen as text, one line a row (each as wide as the screen), CP437 turned into UTF-8.
std::string screen_as_text(const Screen& screen);

// Writes screen_as_text to path; false when the file cannot be written.
bool write_screen_file(const Screen& screen, const std::string& path);

}  // namespace taston
