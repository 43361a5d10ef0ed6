#include "main/output_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "console/screen.h"
#include "main/screen_file.h"
#include "testing/temp_file.h"

namespace taston {
namespace {

using test::temp_path;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// A second hold on a held file is refused in one line and leaves the file as it was; once the
// first lets it go, it may be held again. A flock belongs to its open file, so two holds in one
// process meet as two runs do.
TEST(OutputLock, SecondHoldIsRefusedAndTheFileKept) {
  const std::string path = temp_path("held_twice", ".txt");
  { std::ofstream(path) << "the first run's"; }
  {
    OutputLock first;
    std::string refusal;
    ASSERT_TRUE(first.take({"the recording", path}, refusal)) << refusal;
    EXPECT_GE(first.fd(), 0);
    OutputLock second;
    EXPECT_FALSE(second.take({"the recording", path}, refusal));
    EXPECT_EQ(refusal, "will not write the recording to " + path +
                           ": another run is writing it (the file is locked)");
    EXPECT_EQ(contents(path), "the first run's");
  }
  OutputLock again;
  std::string refusal;
  EXPECT_TRUE(again.take({"the recording", path}, refusal)) << refusal;
  EXPECT_EQ(contents(path), "the first run's");  // held, not emptied
  unlink(path.c_str());
}

// A file the hold made is removed again when nothing was written to it (a run refused after its
// outputs were held); a held file is written through the hold from its start.
TEST(OutputLock, FileMadeAndLeftEmptyIsRemoved) {
  const std::string path = temp_path("made_here", ".txt");
  unlink(path.c_str());
  {
    OutputLock lock;
    std::string refusal;
    ASSERT_TRUE(lock.take({"the screen file", path}, refusal)) << refusal;
    EXPECT_TRUE(exists(path));
  }
  EXPECT_FALSE(exists(path));
  { std::ofstream(path) << std::string(4000, 'x'); }
  const Screen screen(4);
  {
    OutputLock lock;
    std::string refusal;
    ASSERT_TRUE(lock.take({"the screen file", path}, refusal)) << refusal;
    ASSERT_TRUE(write_screen_file(screen, path, Charset(), lock.fd()));
  }
  EXPECT_EQ(contents(path), screen_as_text(screen, Charset()));  // nothing left of the old
  unlink(path.c_str());
}

// What is not a regular file is not held: two runs may well both write to /dev/null.
TEST(OutputLock, DeviceIsNotHeld) {
  OutputLock first;
  OutputLock second;
  std::string refusal;
  EXPECT_TRUE(first.take({"the recording", "/dev/null"}, refusal)) << refusal;
  EXPECT_TRUE(second.take({"the recording", "/dev/null"}, refusal)) << refusal;
  EXPECT_EQ(first.fd(), -1);
}

}  // namespace
}  // namespace taston
