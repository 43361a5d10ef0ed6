/*
 * Opens the sent log, holds a named file locked while the object lives, and appends lines to it.
 * open() gets and locks the descriptor, append() writes through append_whole(), and the destructor
 * closes what open() opened, leaving standard error open. Reasons for failure travel in errno.
 */
#include "main/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "main/output_lock.h"

namespace taston {

bool append_whole(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so callers would report a stale reason.
      if (n == 0) errno = EIO;
      return false;
    }
    // After a short write, say 4 of 10 bytes, the loop goes on with the other 6.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string log_open_fault(const std::string& path, const std::string& why) {
  return "cannot open the log " + path + ": " + why;
}

std::unique_ptr<LogFile> LogFile::open(const std::string& path, std::string& error) {
  if (path == kLogToStandardError)
    return std::unique_ptr<LogFile>(new LogFile(STDERR_FILENO, false));
  // Without blocking: a named pipe nobody reads is refused rather than waited for. Made by this
  // open (O_EXCL) or found.
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
  const bool created = fd >= 0;
  // O_CREAT again, in case the file vanished since the first try; created stays false, so it is
  // never removed.
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), flags | O_CREAT, 0666);
  if (fd < 0) {
    error = log_open_fault(
        path, errno == ENXIO ? "it is a named pipe that nobody reads" : std::strerror(errno));
    return nullptr;
  }
  // A file system without locks (some network ones) is written unlocked.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    error =
        "will not write the log to " + path + ": another run is writing it (the file is locked)";
    return nullptr;
  }
  // Left non-blocking, a full pipe would fail append_whole() with EAGAIN instead of making it
  // wait.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::unique_ptr<LogFile>(new LogFile(fd, true, created ? path : ""));
}

LogFile::~LogFile() {
  if (!owned_) return;
  // Before close(), which drops the lock and would let another run in.
  if (!made_path_.empty()) remove_if_unwritten(fd_, made_path_);
  close(fd_);
}

bool LogFile::append(std::string_view line, std::string& error) {
  if (append_whole(fd_, line)) return true;
  error = std::strerror(errno);
  return false;
}

}  // namespace taston
