#pragma once

#include <string>

#include "console/charset.h"
#include "console/screen.h"

namespace taston {

// The screen as text, one line a row (each as wide as the screen), each cell's glyph in the
// character set (a glyph the set lacks as its nearest ASCII character).
std::string screen_as_text(const Screen& screen, const Charset& charset);

// The line that tells the screen file could not be written, and why (an errno value).
std::string screen_file_fault(const std::string& path, int error_number);

// Writes screen_as_text to path; false (errno saying why) when the file cannot be written.
// held_fd: the file at path held open (and locked) by the caller, written from its start
// instead of opening path anew.
bool write_screen_file(const Screen& screen, const std::string& path, const Charset& charset,
                       int held_fd = -1);

}  // namespace taston
