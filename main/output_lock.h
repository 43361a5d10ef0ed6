#pragma once

#include <string>

#include "main/output_paths.h"

namespace taston {

// An output file held for the whole run, so that two runs never write into one file: opened for
// writing without emptying it and locked (an exclusive flock, not waited for) before anything is
// written to it. Only a regular file is held (a missing one is created as one); a device such as
// /dev/null, a named pipe or a terminal is left to be opened as before, with fd() -1.
// Removes the file at path that fd holds when it is still the file there and empty: an output
// this run made anew and never wrote to leaves nothing behind.
void remove_if_unwritten(int fd, const std::string& path);

class OutputLock {
 public:
  // Holds file.path; false with the one line that refuses the run when another process holds it
  // (or it cannot be opened).
  bool take(const NamedFile& file, std::string& refusal);
  // The held file, for writing to: -1 when nothing is held.
  int fd() const { return fd_; }

  OutputLock() = default;
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;
  // Lets the file go; one this lock created and nothing was written to is removed again, so that
  // a run refused or stopped before its outputs leaves nothing behind.
  ~OutputLock();

 private:
  int fd_ = -1;
  bool created_ = false;
  std::string path_;
};

}  // namespace taston
