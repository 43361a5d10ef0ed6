#include "audio/sound_servers.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "testing/temp_file.h"

namespace taston {
namespace {

using namespace taston::test;

// A listening Unix socket at path for as long as it lives (the test process is its server).
class Listener {
 public:
  explicit Listener(const std::string& path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    EXPECT_EQ(listen(fd_, 1), 0);
  }
  ~Listener() {
    ::close(fd_);
    unlink(path_.c_str());
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  // A socket left by a server that ended: nothing listens there.
  void stop_listening() {
    ::close(fd_);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  }

 private:
  std::string path_;
  int fd_ = -1;
};

std::string own_program() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

class SoundServersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      saved_.emplace_back(value != nullptr ? value : "");
      set_.push_back(value != nullptr);
      unsetenv(name);
    }
    runtime_ = temp_path("runtime");
    mkdir(runtime_.c_str(), 0700);
    mkdir((runtime_ + "/pulse").c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
      if (set_[i]) {
        setenv(kVariables[i], saved_[i].c_str(), 1);
      } else {
        unsetenv(kVariables[i]);
      }
    }
    rmdir((runtime_ + "/pulse").c_str());
    rmdir(runtime_.c_str());
  }
  static std::vector<std::string> drivers() {
    std::vector<std::string> found;
    for (const SoundServer& server : find_sound_servers()) found.push_back(server.driver);
    return found;
  }

  static constexpr const char* kVariables[] = {"XDG_RUNTIME_DIR",      "PIPEWIRE_REMOTE",
                                               "PIPEWIRE_RUNTIME_DIR", "PULSE_SERVER",
                                               "PULSE_RUNTIME_PATH",   "USERPROFILE"};
  std::vector<std::string> saved_;
  std::vector<bool> set_;
  std::string runtime_;
};

// PipeWire before PulseAudio (pipewire-pulse's socket beside PipeWire's own, say), each only where
// something listens, and named by the program that does.
TEST_F(SoundServersTest, ThoseThatListenPipeWireFirst) {
  EXPECT_EQ(drivers(), std::vector<std::string>{});
  Listener pulse(runtime_ + "/pulse/native");
  EXPECT_EQ(drivers(), std::vector<std::string>{"pulseaudio"});
  EXPECT_EQ(describe_server_of("pulseaudio"), own_program() + " at " + runtime_ + "/pulse/native");
  {
    Listener pipewire(runtime_ + "/pipewire-0");
    EXPECT_EQ(drivers(), (std::vector<std::string>{"pipewire", "pulseaudio"}));
    pipewire.stop_listening();
    EXPECT_EQ(drivers(), std::vector<std::string>{"pulseaudio"});
  }
  EXPECT_EQ(describe_server_of("pipewire"), "");
}

// The variables that place the servers elsewhere, as their libraries read them.
TEST_F(SoundServersTest, PlacedByTheirVariables) {
  Listener pipewire(runtime_ + "/elsewhere");
  setenv("PIPEWIRE_REMOTE", "elsewhere", 1);
  EXPECT_EQ(drivers(), std::vector<std::string>{"pipewire"});
  setenv("PULSE_SERVER", ("unix:" + runtime_ + "/elsewhere").c_str(), 1);
  EXPECT_EQ(drivers(), (std::vector<std::string>{"pipewire", "pulseaudio"}));
  // A server on the network cannot be looked at without its protocol: taken as there.
  setenv("PULSE_SERVER", "tcp:radio.local", 1);
  EXPECT_EQ(drivers(), (std::vector<std::string>{"pipewire", "pulseaudio"}));
  EXPECT_EQ(describe_server_of("pulseaudio"), "a server at tcp:radio.local");
}

}  // namespace
}  // namespace taston
