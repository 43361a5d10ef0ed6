#include "main/log_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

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

// The log is held for the run: a second run on it is refused, and what the first holds stays.
TEST(LogFile, ASecondRunOnTheLogIsRefused) {
  const std::string path = temp_path("log_locked", ".log");
  std::string error;
  const auto first = LogFile::open(path, error);
  ASSERT_NE(first, nullptr) << error;
  ASSERT_TRUE(first->append("first\n", error));
  EXPECT_EQ(LogFile::open(path, error), nullptr);
  EXPECT_EQ(error, "will not write the log to " + path +
                       ": another run is writing it (the file is locked)");
  // Another program's lock on it is as another run's.
  const int holder = open(path.c_str(), O_WRONLY);
  ASSERT_GE(holder, 0);
  EXPECT_NE(flock(holder, LOCK_EX | LOCK_NB), 0);
  close(holder);
  EXPECT_TRUE(first->append("second\n", error));
  EXPECT_EQ(contents(path), "first\nsecond\n");
  std::remove(path.c_str());
}

// A log the run made and nothing was logged in (a rig that cannot be opened) is removed again,
// as every output is; one that was there, or that took a line, stays.
TEST(LogFile, OneMadeAndLeftEmptyIsRemoved) {
  const std::string path = temp_path("log_made", ".log");
  std::string error;
  struct stat st {};
  ASSERT_NE(LogFile::open(path, error), nullptr) << error;
  EXPECT_NE(stat(path.c_str(), &st), 0);
  {
    const auto log = LogFile::open(path, error);
    ASSERT_TRUE(log->append("one\n", error));
  }
  EXPECT_EQ(contents(path), "one\n");
  std::ofstream(path, std::ios::trunc).close();
  ASSERT_NE(LogFile::open(path, error), nullptr) << error;
  EXPECT_EQ(stat(path.c_str(), &st), 0);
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
