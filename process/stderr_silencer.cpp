#include "process/stderr_silencer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace taston {
namespace {

// One redirection for the whole process, however many threads are inside a library call.
struct Silencing {
  std::mutex mutex;
  int holders = 0;
  int saved_fd = -1;  // the stderr in place before the first holder
  // Bumped by end_all: holders from before it give nothing back.
  unsigned generation = 0;
};

Silencing& silencing() {
  static Silencing shared;
  return shared;
}

void restore(Silencing& shared) {
  std::fflush(stderr);
  dup2(shared.saved_fd, STDERR_FILENO);
  ::close(shared.saved_fd);
  shared.saved_fd = -1;
}

}  // namespace

StderrSilencer::StderrSilencer() {
  Silencing& shared = silencing();
  const std::lock_guard lock(shared.mutex);
  if (shared.holders == 0) {
    std::fflush(stderr);
    const int saved_fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_fd < 0) return;
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0 || dup2(null_fd, STDERR_FILENO) < 0) {
      if (null_fd >= 0) ::close(null_fd);
      ::close(saved_fd);
      return;
    }
    ::close(null_fd);
    shared.saved_fd = saved_fd;
  }
  ++shared.holders;
  counted_ = true;
  generation_ = shared.generation;
  saved_fd_ = shared.saved_fd;
}

StderrSilencer::~StderrSilencer() {
  if (!counted_) return;
  Silencing& shared = silencing();
  const std::lock_guard lock(shared.mutex);
  if (generation_ != shared.generation) return;
  if (--shared.holders == 0) restore(shared);
}

void StderrSilencer::end_all() {
  Silencing& shared = silencing();
  const std::lock_guard lock(shared.mutex);
  if (shared.holders == 0) return;
  restore(shared);
  shared.holders = 0;
  ++shared.generation;
}

}  // namespace taston
