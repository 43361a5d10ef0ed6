/*
 * Serves files from the real disk through POSIX calls and std::filesystem. System errors come back
 * as plain values: a "." for the folder, false, a shorter list, nullptr or nullopt. When open_read
 * gave nothing, why_not_opened opens the path a second time to find the words, so it describes the
 * path as it stands at that later moment.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "config/buffered_file_reader.h"
#include "config/file_system.h"

namespace taston {

std::string RealFileSystem::current_directory() {
  std::error_code error;
  std::filesystem::path dir = std::filesystem::current_path(error);
  if (error) return ".";
  return dir.string();
}

bool RealFileSystem::is_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> RealFileSystem::list_directory(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(dir, error);
  // A listing that fails midway ends the loop and keeps the names gathered so far.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

std::unique_ptr<ByteReader> RealFileSystem::open_read(const std::string& path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; only a regular file is kept,
  // and for it the flag is cleared again.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  // Asked of the open descriptor, not the path, so the file checked is the file read even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<BufferedFileReader>(fd);
}

std::string RealFileSystem::why_not_opened(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat info {};
  const bool known = ::fstat(fd, &info) == 0;
  ::close(fd);
  // A directory opens read-only without an error, so errno has no words for it and EISDIR is named
  // here.
  if (known && S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  return known && S_ISREG(info.st_mode) ? "it could not be read" : "not a regular file";
}

std::optional<std::string> RealFileSystem::program_file() {
  std::error_code error;
  // On Linux the kernel keeps this link to the running executable, so argv[0] and PATH play no
  // part.
  const std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return file.string();
}

}  // namespace taston
