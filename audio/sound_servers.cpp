/*
 * Finds local sound servers by connecting to the Unix sockets their clients would use and closing
 * each connection at once, with nothing sent. Environment variables give the candidate paths, and
 * each path that accepts becomes one entry, in the order probed. No state is kept between calls,
 * so each search reads the environment and connects afresh.
 */
#include "audio/sound_servers.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace taston {
namespace {

// An unset variable and an empty one look the same to the callers.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Whether a server listens on the Unix socket at path; the program that does in program.
bool listening(const std::string& path, std::string& program) {
  sockaddr_un address{};
  // The path must leave room for its terminating zero, which the copy below includes: with 108
  // bytes in sun_path, 107 characters are the longest accepted.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Non-blocking, so that a full backlog gives EAGAIN at once instead of holding up the caller.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A full backlog (a server that does not accept) is a server there all the same.
  const bool there =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
      errno == EAGAIN || errno == EINPROGRESS;
  ucred peer{};
  socklen_t length = sizeof peer;
  // Naming the program is optional: if this fails, program stays empty and the server still
  // counts.
  if (there && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid > 0) {
    std::ifstream comm("/proc/" + std::to_string(peer.pid) + "/comm");
    std::getline(comm, program);
  }
  ::close(fd);
  return there;
}

// The first place that answers wins for a driver; later ones are not even connected to.
void add_if_listening(std::vector<SoundServer>& found, const std::string& driver,
                      const std::string& path) {
  for (const SoundServer& server : found) {
    if (server.driver == driver) return;
  }
  std::string program;
  if (listening(path, program)) found.push_back({driver, path, program});
}

std::string pipewire_socket() {
  const std::string remote = env("PIPEWIRE_REMOTE");
  const std::string name = remote.empty() ? "pipewire-0" : remote;
  if (name.front() == '/') return name;
  // The first variable set decides, even if nothing listens in its directory.
  for (const char* dir : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR", "USERPROFILE"}) {
    if (const std::string value = env(dir); !value.empty()) return value + "/" + name;
  }
  return "";
}

}  // namespace

std::string SoundServer::describe() const {
  const std::string who = program.empty() ? "a server" : program;
  return socket.empty() ? who : who + " at " + socket;
}

std::vector<SoundServer> find_sound_servers() {
  std::vector<SoundServer> found;
  add_if_listening(found, "pipewire", pipewire_socket());
  if (const std::string server = env("PULSE_SERVER"); !server.empty()) {
    // Its first address; one that is no local socket (a TCP host) is taken as there.
    std::string first = server.substr(0, server.find(' '));
    if (first.rfind("unix:", 0) == 0) first.erase(0, 5);
    if (first.front() == '/') {
      add_if_listening(found, "pulseaudio", first);
    } else {
      found.push_back({"pulseaudio", first, ""});
    }
    // A set PULSE_SERVER ends the search, even when its socket did not answer.
    return found;
  }
  if (const std::string runtime = env("PULSE_RUNTIME_PATH"); !runtime.empty()) {
    add_if_listening(found, "pulseaudio", runtime + "/native");
  }
  if (const std::string runtime = env("XDG_RUNTIME_DIR"); !runtime.empty()) {
    add_if_listening(found, "pulseaudio", runtime + "/pulse/native");
  }
  add_if_listening(found, "pulseaudio", "/run/pulse/native");
  return found;
}

std::string describe_server_of(const std::string& driver) {
  for (const SoundServer& server : find_sound_servers()) {
    if (server.driver == driver) return server.describe();
  }
  return "";
}

}  // namespace taston
