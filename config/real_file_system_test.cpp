/*
 * Runs RealFileSystem against real files, links, folders and a FIFO in a temporary folder made
 * anew for each fixture test, and checks when BufferedFileReader reports the end of a file.
 * Content comes from pattern_bytes, goes to disk through write and is read back through the
 * ByteReader interface. One test goes further and lets ausl find its configuration by way of PATH.
 * The last two need no folder: they look at the running binary and the process's variables.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/buffered_file_reader.h"
#include "config/config_file_reader.h"
#include "config/environment.h"
#include "config/file_system.h"
#include "testing/config_file_builder.h"
#include "testing/map_environment.h"

namespace taston {
namespace {
using namespace taston::test;

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it at the end of the test.
class TempDirTest : public ::testing::Test {
 protected:
  TempDirTest() {
    std::string pattern = (fs::temp_directory_path() / "taston-config-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself; on failure dir_ stays empty, which SetUp and
    // the destructor both test.
    if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  }
  ~TempDirTest() override {
    // With an error code remove_all reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  // A fatal assertion cannot stand in a constructor, so the failure is reported here, before the
  // test body runs.
  void SetUp() override { ASSERT_FALSE(dir_.empty()) << "mkdtemp failed"; }

  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are written out
    // before the caller opens the path.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string dir_;
  RealFileSystem real_;
};

std::string pattern_bytes(std::size_t size) {
  std::string bytes;
  // Runs 0, 7, 14 and so on, with 36 * 7 = 252 giving 1, and repeats only after 251 bytes. A lost
  // or doubled chunk therefore shows unless its length is a multiple of 251.
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i * 7 % 251));
  return bytes;
}

// Reads the whole file and checks that at_end turned true exactly after the last byte.
void expect_reads_back(ByteReader& reader, const std::string& bytes) {
  std::string got;
  std::uint8_t byte = 0;
  std::size_t early_ends = 0;
  while (reader.read(byte)) {
    got.push_back(static_cast<char>(byte));
    // Counts a true before the last byte and a false on it alike; a count gives one failure where
    // an expectation here could give thousands.
    if (reader.at_end() != (got.size() == bytes.size())) ++early_ends;
  }
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(early_ends, 0u);
  // For an empty file the loop body never runs, so this is its only check of at_end.
  EXPECT_TRUE(reader.at_end());
  EXPECT_FALSE(reader.read(byte));
}

using RealFileSystemTest = TempDirTest;

TEST_F(RealFileSystemTest, AtEndTrueRightAfterLastByteAcrossBufferBoundaries) {
  constexpr std::size_t kBuffer = BufferedFileReader::kDefaultBufferBytes;
  // The sizes end a file just before, on and just after a buffer's edge. At exactly kBuffer the
  // last byte also empties the buffer, and at_end must still answer true.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, kBuffer - 1, kBuffer, kBuffer + 1,
                           2 * kBuffer, 2 * kBuffer + 3}) {
    SCOPED_TRACE(size);
    const std::string bytes = pattern_bytes(size);
    auto reader = real_.open_read(write("f", bytes));
    ASSERT_NE(reader, nullptr);
    expect_reads_back(*reader, bytes);
  }
}

TEST_F(RealFileSystemTest, ReadsThroughBufferNotBytewise) {
  const std::string bytes = pattern_bytes(10'000);
  auto reader = real_.open_read(write("f", bytes));
  ASSERT_NE(reader, nullptr);
  // The refill count is reached through the concrete class, not through ByteReader.
  auto* buffered = dynamic_cast<BufferedFileReader*>(reader.get());
  ASSERT_NE(buffered, nullptr);
  expect_reads_back(*reader, bytes);
  // Three buffers of data and one read that finds the end.
  EXPECT_LE(buffered->refills(), 4);
}

TEST_F(RealFileSystemTest, SmallBufferKeepsEndSemantics) {
  // Size 6 fills buffers of 1, 2 and 3 bytes exactly, while 7 leaves one byte over for 2 and 3.
  for (std::size_t buffer : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    for (std::size_t size = 0; size <= 7; ++size) {
      SCOPED_TRACE(testing::Message() << "buffer " << buffer << " size " << size);
      const std::string bytes = pattern_bytes(size);
      const int fd = ::open(write("f", bytes).c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      BufferedFileReader reader(fd, buffer);
      expect_reads_back(reader, bytes);
    }
  }
}

TEST_F(RealFileSystemTest, OnlyRegularFilesOpen) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string file = write("file", "x");
  fs::create_directory(dir_ + "/sub");
  fs::create_symlink(file, dir_ + "/link");

  // Opening a pipe without a writer must neither block nor succeed.
  EXPECT_EQ(real_.open_read(fifo), nullptr);
  EXPECT_FALSE(real_.is_regular_file(fifo));
  EXPECT_EQ(real_.open_read(dir_ + "/sub"), nullptr);
  EXPECT_FALSE(real_.is_regular_file(dir_ + "/sub"));
  EXPECT_EQ(real_.open_read(dir_ + "/none"), nullptr);
  EXPECT_FALSE(real_.is_regular_file(dir_ + "/none"));
  EXPECT_TRUE(real_.is_regular_file(dir_ + "/link"));
  auto reader = real_.open_read(dir_ + "/link");
  ASSERT_NE(reader, nullptr);
  expect_reads_back(*reader, "x");

  // Apart from the first, these are the system's own English words. The last path goes through a
  // regular file as if it were a folder.
  EXPECT_EQ(RealFileSystem::why_not_opened(fifo), "not a regular file");
  EXPECT_EQ(RealFileSystem::why_not_opened(dir_ + "/sub"), "Is a directory");
  EXPECT_EQ(RealFileSystem::why_not_opened(dir_ + "/none"), "No such file or directory");
  EXPECT_EQ(RealFileSystem::why_not_opened(file + "/x"), "Not a directory");
}

TEST_F(RealFileSystemTest, ListsDirectoryAndKnowsCurrentOne) {
  write("a", "");
  write("B.cfg", "");
  fs::create_directory(dir_ + "/c");
  std::vector<std::string> names = real_.list_directory(dir_);
  // Directory order is unspecified. Sorting goes by byte, so 'B' comes before 'a'.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"B.cfg", "a", "c"}));
  EXPECT_TRUE(real_.list_directory(dir_ + "/none").empty());
  EXPECT_EQ(fs::path(real_.current_directory()), fs::current_path());
}

TEST_F(RealFileSystemTest, AuslReadsConfigBesideProgramOnPath) {
  // An empty file will do: the test needs the name on PATH, not a program that runs.
  write("taston", "");
  write("taston.Cfg", ConfigFileBuilder().set("ZP:", "9\r\n").build());
  fs::create_directory(dir_ + "/empty");
  ConfigTables tables;
  // The current directory of the test run holds no program file; the second entry does.
  MapEnvironment env;
  // The first entry holds nothing, so the search has to go on to the second.
  env.set("PATH", dir_ + "/empty:" + dir_);
  // Where the current directory does hold such a file the test would prove nothing about PATH, so
  // it is skipped, not failed.
  if (real_.is_regular_file(real_.current_directory() + "/taston")) GTEST_SKIP();
  EXPECT_EQ(ausl(tables, real_, env), ConfigFault::kNone);
  // The table keeps milliseconds: the 9 in the file becomes 9 * 1000.
  EXPECT_EQ(tables.zp, 9000);
}

TEST(RealFileSystemProgramFile, IsTheRunningTestBinary) {
  RealFileSystem real;
  const std::optional<std::string> file = real.program_file();
  ASSERT_TRUE(file.has_value());
  // Tied to the name of the test binary; renaming that means changing this too.
  EXPECT_EQ(fs::path(*file).filename(), "config_tests");
  EXPECT_TRUE(real.is_regular_file(*file));
}

TEST(ProcessEnvironmentTest, ReadsProcessVariables) {
  ASSERT_EQ(::setenv("TASTON_CONFIG_TEST_VAR", "A220", 1), 0);
  ProcessEnvironment env;
  ASSERT_NE(env.get("TASTON_CONFIG_TEST_VAR"), nullptr);
  EXPECT_STREQ(env.get("TASTON_CONFIG_TEST_VAR"), "A220");
  ::unsetenv("TASTON_CONFIG_TEST_VAR");
  // The same env object must see the removal, so a copy of the variables taken at construction
  // would fail here.
  EXPECT_EQ(env.get("TASTON_CONFIG_TEST_VAR"), nullptr);
}

}  // namespace
}  // namespace taston
