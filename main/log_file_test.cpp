#include "main/log_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "testing/temp_file.h"

namespace taston {
namespace {

using taston::test::temp_path;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LogFile, AppendsToWhatTheFileHolds) {
  const std::string path = temp_path("log_appends", ".log");
  std::ofstream(path) << "earlier line\n";
  std::string error;
  {
    const auto log = LogFile::open(path, error);
    ASSERT_NE(log, nullptr) << error;
    EXPECT_TRUE(log->append("one\n", error));
    EXPECT_TRUE(log->append("two\n", error));
  }
  EXPECT_EQ(contents(path), "earlier line\none\ntwo\n");
  std::remove(path.c_str());
}

// Another program holding the file's lock: the line waits for it, whole.
TEST(LogFile, ALineWaitsForTheLockAnotherHolds) {
  const std::string path = temp_path("log_locked", ".log");
  const int holder = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  std::string error;
  const auto log = LogFile::open(path, error);
  ASSERT_NE(log, nullptr) << error;
  std::atomic<bool> written = false;
  std::thread writer([&] {
    std::string why;
    written = log->append("line\n", why);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(contents(path), "");
  flock(holder, LOCK_UN);
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(contents(path), "line\n");
  close(holder);
  std::remove(path.c_str());
}

TEST(LogFile, FaultsAreTold) {
  std::string error;
  EXPECT_EQ(LogFile::open("/nonexistent-folder/sent.log", error), nullptr);
  EXPECT_EQ(error, "cannot open the log /nonexistent-folder/sent.log: No such file or directory");
  const std::string fifo = temp_path("log_fifo", ".fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(LogFile::open(fifo, error), nullptr);
  EXPECT_EQ(error, "cannot open the log " + fifo + ": it is a named pipe that nobody reads");
  std::remove(fifo.c_str());
  // A full disk: the line is not written, and why is told.
  const auto full = LogFile::open("/dev/full", error);
  ASSERT_NE(full, nullptr) << error;
  EXPECT_FALSE(full->append("line\n", error));
  EXPECT_EQ(error, "No space left on device");
}

}  // namespace
}  // namespace taston
