/*
 * Duplicates descriptor 2, points it at /dev/null and puts the duplicate back at the end; a
 * failure midway leaves stderr as it was.
 */
#include "audio/stderr_silencer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace taston {

StderrSilencer::StderrSilencer() {
  std::fflush(stderr);
  // From 3 up, so the copy never takes a closed standard descriptor's number.
  saved_fd_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_fd_ < 0) return;
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0 || dup2(null_fd, STDERR_FILENO) < 0) {
    if (null_fd >= 0) ::close(null_fd);
    ::close(saved_fd_);
    saved_fd_ = -1;
    return;
  }
  ::close(null_fd);
}

StderrSilencer::~StderrSilencer() {
  if (saved_fd_ < 0) return;
  std::fflush(stderr);
  dup2(saved_fd_, STDERR_FILENO);
  ::close(saved_fd_);
}

}  // namespace taston
