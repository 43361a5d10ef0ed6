#include "config/config_locator.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "config/environment.h"
#include "testing/map_environment.h"
#include "testing/memory_file_system.h"

namespace taston {
namespace {
using namespace taston::test;

struct LocateCase {
  const char* name;
  const char* path;                      // PATH, or nullptr when unset
  std::vector<std::string> files;        // regular files to create
  std::vector<std::string> directories;  // directories to create
  std::optional<std::string> expected;
};

void PrintTo(const LocateCase& c, std::ostream* os) { *os << c.name; }

class LocateTest : public ::testing::TestWithParam<LocateCase> {};

TEST_P(LocateTest, FindsConfigBesideFirstProgramFile) {
  const LocateCase& c = GetParam();
  MemoryFileSystem fs("/home/op");
  for (const std::string& file : c.files) fs.add_file(file, "x");
  for (const std::string& dir : c.directories) fs.add_directory(dir);
  MapEnvironment env;
  if (c.path != nullptr) env.set("PATH", c.path);
  EXPECT_EQ(find_config_file(fs, env), c.expected);
}

const LocateCase kLocateCases[] = {
    {"CurrentDirectoryFirst",
     "/a",
     {"/home/op/taston", "/home/op/TASTON.cfg", "/a/taston", "/a/TASTON.cfg"},
     {},
     "/home/op/TASTON.cfg"},
    {"PathLeftToRight",
     "/a:/b:/c",
     {"/b/taston", "/b/TASTON.cfg", "/c/taston", "/c/TASTON.cfg", "/a/TASTON.cfg"},
     {},
     "/b/TASTON.cfg"},
    {"FirstProgramDirectoryWinsEvenWithoutConfig",
     "/a:/b",
     {"/a/taston", "/b/taston", "/b/TASTON.cfg"},
     {},
     std::nullopt},
    {"ProgramNamedDirectoryDoesNotCount",
     "/a:/b",
     {"/b/taston", "/b/TASTON.cfg", "/a/TASTON.cfg"},
     {"/a/taston"},
     "/b/TASTON.cfg"},
    {"ProgramNameIsExact", "/a", {"/a/TASTON", "/a/taston.exe", "/a/TASTON.cfg"}, {}, std::nullopt},
    {"RelativeEntryBelowCurrentDirectory",
     "/a:bin",
     {"/home/op/bin/taston", "/home/op/bin/TASTON.cfg"},
     {},
     "/home/op/bin/TASTON.cfg"},
    {"TrailingSlashAndEmptyEntries", "::/a/", {"/a/taston", "/a/TASTON.cfg"}, {}, "/a/TASTON.cfg"},
    {"PathUnset", nullptr, {"/a/taston", "/a/TASTON.cfg"}, {}, std::nullopt},
    {"NothingAnywhere", "/a:/b", {}, {"/a", "/b"}, std::nullopt},
    {"ExactNamePreferred",
     "/a",
     {"/a/taston", "/a/Taston.cfg", "/a/TASTON.cfg", "/a/taston.cfg"},
     {},
     "/a/TASTON.cfg"},
    {"OtherCaseAccepted", "/a", {"/a/taston", "/a/taston.CFG"}, {}, "/a/taston.CFG"},
    {"FirstOtherCaseInSortedOrder",
     "/a",
     {"/a/taston", "/a/taston.cfg", "/a/Taston.cfg", "/a/TASTON.CFG"},
     {},
     "/a/TASTON.CFG"},
    {"ConfigNamedDirectoryIsNotPresent", "/a", {"/a/taston"}, {"/a/TASTON.cfg"}, std::nullopt},
    {"RegularFileBesideConfigNamedDirectory",
     "/a",
     {"/a/taston", "/a/taston.cfg"},
     {"/a/TASTON.cfg"},
     "/a/taston.cfg"},
    {"OtherNamesIgnored",
     "/a",
     {"/a/taston", "/a/taston.cfg.bak", "/a/xtaston.cfg", "/a/taston.cf"},
     {},
     std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Layouts, LocateTest, ::testing::ValuesIn(kLocateCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LocateTest, ConfigIsLookedForInProgramDirectoryOnly) {
  MemoryFileSystem fs("/home/op");
  fs.add_file("/home/op/TASTON.cfg", "x");
  fs.add_file("/a/taston", "x");
  MapEnvironment env;
  env.set("PATH", "/a");
  EXPECT_EQ(find_program_directory(fs, env), "/a");
  EXPECT_EQ(find_config_file(fs, env), std::nullopt);
}

}  // namespace
}  // namespace taston
