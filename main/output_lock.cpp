#include "main/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace taston {

bool OutputLock::take(const NamedFile& file, std::string& refusal) {
  struct stat st {};
  const bool exists = stat(file.path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return true;
  // Without O_TRUNC: a file another run writes keeps what it holds until the lock is ours.
  // Made here only when it is made by this open (O_EXCL): another run may make it meanwhile.
  const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = exists ? -1 : open(file.path.c_str(), flags | O_CREAT | O_EXCL, 0666);
  created_ = fd >= 0;
  if (fd < 0) fd = open(file.path.c_str(), flags | O_CREAT, 0666);
  if (fd < 0) {
    refusal = "cannot write " + file.role + " to " + file.path + ": " + std::strerror(errno);
    return false;
  }
  fd_ = fd;
  path_ = file.path;
  // A file system without locks (some network ones) is written unlocked, as before.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    refusal = "will not write " + file.role + " to " + file.path +
              ": another run is writing it (the file is locked)";
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return true;
}

void remove_if_unwritten(int fd, const std::string& path) {
  struct stat held {};
  struct stat named {};
  if (fstat(fd, &held) == 0 && held.st_size == 0 && stat(path.c_str(), &named) == 0 &&
      named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
    unlink(path.c_str());
  }
}

OutputLock::~OutputLock() {
  if (fd_ < 0) return;
  if (created_) remove_if_unwritten(fd_, path_);
  close(fd_);
}

}  // namespace taston
