#include "main/screen_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace taston {

std::string screen_as_text(const Screen& screen, const Charset& charset) {
  std::string text;
  for (int row = 1; row <= screen.rows(); ++row) {
    for (int col = 1; col <= screen.columns(); ++col)
      text += charset.cell(screen.cell(col, row).ch);
    text += '\n';
  }
  return text;
}

std::string screen_file_fault(const std::string& path, int error_number) {
  return "cannot write the screen to " + path + ": " + std::strerror(error_number);
}

bool write_screen_file(const Screen& screen, const std::string& path, const Charset& charset,
                       int held_fd) {
  // Without blocking: a named pipe nobody reads would hold the end in open() for ever (it fails
  // instead, told like any file that cannot be written). Blocking again after, for the writes.
  // A held file is written through a copy of its descriptor, emptied first as O_TRUNC would.
  const int fd = held_fd >= 0 ? fcntl(held_fd, F_DUPFD_CLOEXEC, 0)
                              : open(path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (held_fd >= 0 && (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) < 0)) {
    const int truncate_errno = errno;
    close(fd);
    errno = truncate_errno;
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const std::string text = screen_as_text(screen, charset);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const int write_errno = errno;
  const bool closed = close(fd) == 0;
  if (done < text.size()) {
    errno = write_errno;
    return false;
  }
  return closed;
}

}  // namespace taston
