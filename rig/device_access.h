#pragma once

#include <string>

namespace taston {

// Why this process may not open the device at path for reading and writing, in one line that
// says what to do (what names the device: "the PTT's device /dev/hidraw0"); "" when it may, or
// when the open itself is to tell. Looked at before Hamlib opens it, which says only "IO error".
std::string device_access_fault(const std::string& path, const std::string& what);

}  // namespace taston
