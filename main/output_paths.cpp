#include "main/output_paths.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "audio/recording.h"
#include "main/log_file.h"
#include "main/screen_file.h"

namespace taston {
namespace {

// Links to follow before a path counts as not resolvable, as the kernel has it.
constexpr int kMaxLinks = 40;

struct FileId {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;  // where it would be created, when it does not exist
};

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> real_path(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

// A dangling link is created at its target, so the target is what counts.
std::string follow_dangling_links(std::string path) {
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) return path;
    const std::string link(target, static_cast<std::size_t>(length));
    path = link.front() == '/' ? link : directory_of(path) + "/" + link;
  }
  return path;
}

FileId identify(const std::string& path) {
  FileId id;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
  }
  const std::string target = follow_dangling_links(path);
  const std::optional<std::string> dir = real_path(directory_of(target));
  id.path = dir ? (*dir == "/" ? "/" : *dir + "/") + name_of(target) : target;
  return id;
}

// By device and inode where both exist; where neither does, by the path each would be created at
// (its directory resolved, links followed).
bool same(const FileId& a, const FileId& b) {
  if (a.exists != b.exists) return false;
  if (a.exists) return a.device == b.device && a.inode == b.inode;
  return a.path == b.path;
}

bool is_regular_file(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// A recording's header is brought up to date as it grows, so its file must be seekable: a named
// pipe or a socket is refused (one line; empty when the path is neither).
std::string refuse_unseekable_recording(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "";
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    return "will not write the recording to " + path + ": it is a " +
           (S_ISFIFO(st.st_mode) ? "named pipe" : "socket") + ", and a recording must be seekable";
  }
  return "";
}

// Why a file could not be opened for writing at path (an errno value), 0 when it could, decided
// without opening or creating anything: a file there keeps what it holds until it is written,
// and a run refused later leaves nothing behind. A named pipe is left to its open, when its
// reader may be there.
int why_not_writable(const std::string& path) {
  if (path.empty()) return ENOENT;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (S_ISFIFO(st.st_mode)) return 0;
    if (S_ISSOCK(st.st_mode)) return ENXIO;  // as open() has it
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
  }
  if (errno != ENOENT) return errno;
  // To be created where a dangling link leads, in a folder the user may add to.
  const std::string dir = directory_of(follow_dangling_links(path));
  if (stat(dir.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

}  // namespace

std::string refuse_output_paths(const std::vector<NamedFile>& outputs,
                                const std::vector<NamedFile>& kept) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const NamedFile& output = outputs[i];
    const FileId id = identify(output.path);
    for (const NamedFile& file : kept) {
      if (output.opened && same(id, identify(file.path))) {
        return "will not write " + output.role + " to " + output.path + ": it is " + file.role;
      }
    }
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (same(id, identify(outputs[j].path))) {
        return "will not write " + output.role + " and " + outputs[j].role + " to the same file " +
               output.path;
      }
    }
  }
  return "";
}

std::string refuse_outputs(const Settings& settings, const ConfigLocation& config, FileSystem& fs,
                           const Environment& env) {
  std::vector<NamedFile> outputs;
  if (!settings.sound.wav_path.empty()) {
    // Also before anything blocks: opened for writing, a named pipe waits for its reader.
    if (std::string refusal = refuse_unseekable_recording(settings.sound.wav_path);
        !refusal.empty()) {
      return refusal;
    }
    outputs.push_back({"the recording", settings.sound.wav_path});
  }
  if (settings.screen_path) outputs.push_back({"the screen file", *settings.screen_path});
  const bool log_to_file = settings.log_path && *settings.log_path != kLogToStandardError;
  if (log_to_file) outputs.push_back({"the log", *settings.log_path});
  // Standard output redirected to a file takes the program's own text: a recording or screen
  // file there would be mixed with it.
  if (is_regular_file(STDOUT_FILENO)) {
    outputs.push_back({"standard output", "/proc/self/fd/1", /*opened=*/false});
  }
  std::vector<NamedFile> kept;
  // What the program reads its keys from, and where its own failures are told.
  if (is_regular_file(STDIN_FILENO)) {
    kept.push_back({"the file standard input reads from", "/proc/self/fd/0"});
  }
  if (is_regular_file(STDERR_FILENO)) {
    kept.push_back({"the file standard error writes to", "/proc/self/fd/2"});
  }
  if (config.path) kept.push_back({"the configuration file", *config.path});
  if (const std::optional<std::string> running = fs.program_file()) {
    kept.push_back({"the program file", *running});
  }
  if (const std::optional<std::string> dir = find_program_directory(fs, env)) {
    kept.push_back({"the program file", *dir + "/" + kProgramFileName});
  }
  if (std::string refusal = refuse_output_paths(outputs, kept); !refusal.empty()) return refusal;
  // Written at the end only: a file that cannot be is told before the user plays.
  if (settings.screen_path) {
    if (const int error = why_not_writable(*settings.screen_path); error != 0) {
      return screen_file_fault(*settings.screen_path, error);
    }
  }
  // Opened at the start: its fault is the open's own, told there.
  if (log_to_file) {
    if (const int error = why_not_writable(*settings.log_path); error != 0) {
      return log_open_fault(*settings.log_path, std::strerror(error));
    }
  }
  // Opened with the sound, after the rig: told before a rig is looked for.
  if (!settings.sound.wav_path.empty()) {
    if (const int error = why_not_writable(settings.sound.wav_path); error != 0) {
      return WavRecorder::open_fault(settings.sound.wav_path, std::strerror(error));
    }
  }
  return "";
}

}  // namespace taston
