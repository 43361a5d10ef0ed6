/*
 * Tests the in-memory file system itself, since other tests rely on its answers. One test covers
 * path spelling, kinds of entry and listings; the other follows a single reader from opening to
 * destruction, watching its end signal and the two counters.
 */
#include "testing/memory_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace taston::test {
namespace {

// For checks on which names are listed, leaving their order to the "/d" listing below.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::ranges::sort(names);
  return names;
}

TEST(MemoryFileSystemTest, HoldsFilesAndDirectories) {
  MemoryFileSystem fs("/home/op");
  fs.add_file("/a/b/file", "12");
  // A relative path lands in the current directory, so this file is found as "/home/op/rel".
  fs.add_file("rel", "");
  fs.add_special("/a/pipe");
  EXPECT_EQ(fs.current_directory(), "/home/op");
  EXPECT_TRUE(fs.is_regular_file("/a/b/file"));
  EXPECT_TRUE(fs.is_regular_file("/a//b/./file"));
  EXPECT_TRUE(fs.is_regular_file("/home/op/rel"));
  EXPECT_FALSE(fs.is_regular_file("/a/b"));
  EXPECT_FALSE(fs.is_regular_file("/a/pipe"));
  EXPECT_FALSE(fs.is_regular_file("/a/none"));
  EXPECT_EQ(sorted(fs.list_directory("/a")), (std::vector<std::string>{"b", "pipe"}));
  // "home" was never added by the test; it exists as a parent of the starting directory.
  EXPECT_EQ(sorted(fs.list_directory("/")), (std::vector<std::string>{"a", "home"}));
  EXPECT_TRUE(fs.list_directory("/a/b/file").empty());
  // Like a real directory, a listing is not sorted: entries come in the order they were made.
  fs.add_file("/d/zeta", "");
  fs.add_file("/d/alpha", "");
  fs.add_file("/d/zeta", "replaced");
  EXPECT_EQ(fs.list_directory("/d"), (std::vector<std::string>{"zeta", "alpha"}));
  EXPECT_EQ(fs.open_read("/a/b"), nullptr);
  EXPECT_EQ(fs.open_read("/a/pipe"), nullptr);
  fs.set_current_directory("/a/b");
  EXPECT_TRUE(fs.is_regular_file("file"));
}

TEST(MemoryFileSystemTest, ReaderTellsEndRightAfterLastByteAndCountsOpenFiles) {
  MemoryFileSystem fs;
  fs.add_file("/f", "ab");
  std::uint8_t byte = 0;
  {
    // The inner block destroys the reader at its end, which is what brings open_files() back to 0
    // afterwards.
    auto reader = fs.open_read("/f");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(fs.open_files(), 1);
    EXPECT_TRUE(reader->read(byte));
    EXPECT_EQ(byte, 'a');
    // One byte of two is left here; the end must show after the second, before a read fails.
    EXPECT_FALSE(reader->at_end());
    EXPECT_TRUE(reader->read(byte));
    EXPECT_EQ(byte, 'b');
    EXPECT_TRUE(reader->at_end());
    EXPECT_FALSE(reader->read(byte));
  }
  EXPECT_EQ(fs.open_files(), 0);
  EXPECT_EQ(fs.open_attempts(), 1);
}

}  // namespace
}  // namespace taston::test
