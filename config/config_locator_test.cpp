/*
 * Checks where the configuration file is looked for, using an in-memory file system and an
 * environment map that the tests fill themselves. LocateTest rows cover the first step alone: pick
 * the first folder that holds the program file, then look for the config in that folder.
 * SearchOrderTest rows run the whole search and compare both the path found and the ordered list
 * of places visited, so a place that is skipped, doubled or out of turn shows up even when the
 * path is right. Expected lists that run down to the last system folder are completed by
 * then_system, because the installed folder is a constant that may equal /etc/taston.
 */
#include "config/config_locator.h"

#include <gtest/gtest.h>

#include <map>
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

// One folder layout and its outcome. The current directory is /home/op throughout, so a relative
// PATH entry such as "bin" means /home/op/bin.
struct LocateCase {
  const char* name;
  const char* path;                      // PATH, or nullptr when unset
  std::vector<std::string> files;        // regular files to create
  std::vector<std::string> directories;  // directories to create
  // nullopt means that no configuration is found, even if a file of that name exists in some other
  // folder.
  std::optional<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LocateCase. It makes a failure print the row's name instead of a dump of the object's bytes.
void PrintTo(const LocateCase& c, std::ostream* os) { *os << c.name; }

class LocateTest : public ::testing::TestWithParam<LocateCase> {};

TEST_P(LocateTest, FindsConfigBesideFirstProgramFile) {
  const LocateCase& c = GetParam();
  MemoryFileSystem fs("/home/op");
  // The content "x" plays no part in the expectations; rows differ in names, folders and in file
  // against directory.
  for (const std::string& file : c.files) fs.add_file(file, "x");
  for (const std::string& dir : c.directories) fs.add_directory(dir);
  MapEnvironment env;
  // A null path leaves the variable out altogether, which keeps PathUnset distinct from a PATH
  // made of empty entries.
  if (c.path != nullptr) env.set("PATH", c.path);
  EXPECT_EQ(config_beside_program(fs, env).path, c.expected);
}

// PathLeftToRight: /a has a config but no program file and is passed over, then /b has both and
// wins over /c. With the program file in /a but no config there, the result is nullopt although /b
// has both: the choice of folder is final. Config names match in other letter case too, the exact
// TASTON.cfg first and otherwise the first in byte order, where capitals precede small letters:
// TASTON.CFG, Taston.cfg, taston.cfg. The program's name has no such latitude. The entry "/a/"
// yields "/a/TASTON.cfg", without a doubled slash.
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

// The lambda turns the row's name into the test's name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, LocateTest, ::testing::ValuesIn(kLocateCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A plain TEST, so it does not use the fixture class of the same name; the parameterised tests
// register as Layouts/LocateTest and the two suites do not collide.
TEST(LocateTest, ConfigIsLookedForInProgramDirectoryOnly) {
  MemoryFileSystem fs("/home/op");
  fs.add_file("/home/op/TASTON.cfg", "x");
  fs.add_file("/a/taston", "x");
  MapEnvironment env;
  env.set("PATH", "/a");
  // The program's folder is found, which shows that the nullopt below comes from the missing
  // config in /a and not from a failed program search.
  EXPECT_EQ(find_program_directory(fs, env), "/a");
  EXPECT_EQ(config_beside_program(fs, env).path, std::nullopt);
}

// The whole search: beside the program file first (as above), then the running program's own
// folder, the user's folder, the system's.
struct PlaceCase {
  const char* name;
  // The complete environment of the row: a name left out is unset, PATH included.
  std::map<std::string, std::string> variables;
  std::vector<std::string> files;
  std::optional<std::string> expected;
  std::vector<std::string> searched;                       // the places looked in, in order
  // nullopt skips set_account_home, while "" sets a home that is not an absolute path. The default
  // lets rows that don't care leave the field out.
  std::optional<std::string> account_home = std::nullopt;  // the password database's home
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class SearchOrderTest : public ::testing::TestWithParam<PlaceCase> {};

// The program runs as /usr/bin/taston from /home/op.
TEST_P(SearchOrderTest, FirstPlaceWithAFileWins) {
  const PlaceCase& c = GetParam();
  MemoryFileSystem fs("/home/op");
  // Present in every row, so a PATH that leads to /usr/bin finds the running program itself. Both
  // first places are then the same folder, and the expected lists name it once.
  fs.add_file("/usr/bin/taston", "x");
  fs.set_program_file("/usr/bin/taston");
  for (const std::string& file : c.files) fs.add_file(file, "x");
  MapEnvironment env(c.variables);
  if (c.account_home) env.set_account_home(*c.account_home);
  const ConfigLocation location = locate_config(fs, env);
  EXPECT_EQ(location.path, c.expected);
  // The search stops at the first hit, so with a file found the list ends in that file's folder;
  // with none it holds the full set of places.
  EXPECT_EQ(location.searched, c.searched);
}

// Stands in the searched list where the program's folder would be, so it must match the locator's
// wording exactly.
const std::string kNoProgramFile = "no \"taston\" in the current folder or on PATH";
// No row puts a program file into /usr/local/bin, so this PATH leads on to /usr/bin unless the
// current folder has one.
const std::map<std::string, std::string> kUserEnv = {{"PATH", "/usr/local/bin:/usr/bin"},
                                                     {"HOME", "/home/op"}};

// The places before and then the system's: those of XDG_CONFIG_DIRS (unset: /etc/xdg/taston),
// the installation's folder (where it is not /etc/taston), /etc/taston.
std::vector<std::string> then_system(std::vector<std::string> places,
                                     const std::vector<std::string>& xdg = {"/etc/xdg/taston"}) {
  // places is a copy owned by this function. For example then_system({"/usr/bin"}) gives /usr/bin,
  // /etc/xdg/taston, the installed folder and /etc/taston.
  places.insert(places.end(), xdg.begin(), xdg.end());
  // When both are the same folder it is listed once, just as the search visits it once.
  if (std::string(kInstalledConfigDirectory) != "/etc/taston") {
    places.emplace_back(kInstalledConfigDirectory);
  }
  places.emplace_back("/etc/taston");
  return places;
}

const std::string kInstalledConfig = std::string(kInstalledConfigDirectory) + "/TASTON.cfg";

// Replaces the variable if kUserEnv has it: user_env_with("HOME", "") keeps PATH and empties HOME.
std::map<std::string, std::string> user_env_with(const std::string& name,
                                                 const std::string& value) {
  std::map<std::string, std::string> env = kUserEnv;
  env[name] = value;
  return env;
}

// The constants used here must stay defined above: objects of one source file are initialised in
// order of definition. For the user's folder an absolute XDG_CONFIG_HOME comes first, then an
// absolute HOME, then the account's home, and a chosen one is not followed by the next if its
// config is missing. "/opt/cfg:relative:/srv/x/" becomes /opt/cfg/taston and /srv/x/taston: the
// relative entry is dropped and the slash trimmed. "/usr/bin/:/usr/bin" is listed once, in its
// first spelling.
const PlaceCase kPlaceCases[] = {
    {"BesideTheProgramFileFirst",
     kUserEnv,
     {"/home/op/taston", "/home/op/TASTON.cfg", "/home/op/.config/taston/TASTON.cfg",
      "/etc/taston/TASTON.cfg"},
     "/home/op/TASTON.cfg",
     {"/home/op"}},
    {"ProgramFileOnPathWithoutConfigThenUser",
     kUserEnv,
     {"/home/op/.config/taston/TASTON.cfg", "/etc/taston/TASTON.cfg"},
     "/home/op/.config/taston/TASTON.cfg",
     {"/usr/bin", "/home/op/.config/taston"}},
    {"RunningProgramsFolderBeforeUser",
     {{"HOME", "/home/op"}},
     {"/usr/bin/taston.cfg", "/home/op/.config/taston/TASTON.cfg"},
     "/usr/bin/taston.cfg",
     {kNoProgramFile, "/usr/bin"}},
    {"OtherProgramFileOnPathBeforeRunningProgramsFolder",
     {{"PATH", "/opt/t"}},
     {"/opt/t/taston", "/opt/t/TASTON.cfg", "/usr/bin/TASTON.cfg"},
     "/opt/t/TASTON.cfg",
     {"/opt/t"}},
    {"XdgConfigHomeIsTheUsersFolder",
     user_env_with("XDG_CONFIG_HOME", "/cfg"),
     {"/cfg/taston/TASTON.cfg", "/home/op/.config/taston/TASTON.cfg"},
     "/cfg/taston/TASTON.cfg",
     {"/usr/bin", "/cfg/taston"}},
    {"XdgConfigHomeReplacesHome",
     user_env_with("XDG_CONFIG_HOME", "/cfg"),
     {"/home/op/.config/taston/TASTON.cfg", "/etc/taston/TASTON.cfg"},
     "/etc/taston/TASTON.cfg",
     then_system({"/usr/bin", "/cfg/taston"})},
    {"RelativeXdgConfigHomeIgnored",
     user_env_with("XDG_CONFIG_HOME", "cfg"),
     {"/home/op/cfg/taston/TASTON.cfg", "/home/op/.config/taston/TASTON.cfg"},
     "/home/op/.config/taston/TASTON.cfg",
     {"/usr/bin", "/home/op/.config/taston"}},
    {"SystemLastWithTheSameNameRule",
     kUserEnv,
     {"/etc/taston/Taston.CFG"},
     "/etc/taston/Taston.CFG",
     then_system({"/usr/bin", "/home/op/.config/taston"})},
    {"NoHomeNoUsersFolder",
     {},
     {"/etc/taston/TASTON.cfg"},
     "/etc/taston/TASTON.cfg",
     then_system({kNoProgramFile, "/usr/bin"})},
    {"WithoutHomeTheAccountsHome",
     {{"PATH", "/usr/bin"}},
     {"/home/acct/.config/taston/TASTON.cfg", "/etc/taston/TASTON.cfg"},
     "/home/acct/.config/taston/TASTON.cfg",
     {"/usr/bin", "/home/acct/.config/taston"},
     "/home/acct"},
    {"EmptyHomeIsUnset",
     user_env_with("HOME", ""),
     {"/home/acct/.config/taston/TASTON.cfg"},
     "/home/acct/.config/taston/TASTON.cfg",
     {"/usr/bin", "/home/acct/.config/taston"},
     "/home/acct"},
    {"RelativeHomeGivesWayToTheAccountsHome",
     user_env_with("HOME", "op"),
     {"/home/op/op/.config/taston/TASTON.cfg", "/home/acct/.config/taston/TASTON.cfg"},
     "/home/acct/.config/taston/TASTON.cfg",
     {"/usr/bin", "/home/acct/.config/taston"},
     "/home/acct"},
    {"HomeBeforeTheAccountsHome",
     kUserEnv,
     {"/home/acct/.config/taston/TASTON.cfg", "/etc/taston/TASTON.cfg"},
     "/etc/taston/TASTON.cfg",
     then_system({"/usr/bin", "/home/op/.config/taston"}),
     "/home/acct"},
    {"XdgConfigHomeBeforeTheAccountsHome",
     {{"PATH", "/usr/bin"}, {"XDG_CONFIG_HOME", "/cfg"}},
     {"/home/acct/.config/taston/TASTON.cfg"},
     std::nullopt,
     then_system({"/usr/bin", "/cfg/taston"}),
     "/home/acct"},
    {"AccountWithoutAnAbsoluteHomeNoUsersFolder",
     {{"PATH", "/usr/bin"}},
     {"/home/op/.config/taston/TASTON.cfg"},
     std::nullopt,
     then_system({"/usr/bin"}),
     ""},
    {"NoneAnywhere",
     kUserEnv,
     {"/home/op/TASTON.cfg", "/etc/TASTON.cfg"},
     std::nullopt,
     then_system({"/usr/bin", "/home/op/.config/taston"})},
    {"FolderOnPathTwiceLookedInOnce",
     {{"PATH", "/usr/bin/:/usr/bin"}},
     {},
     std::nullopt,
     then_system({"/usr/bin/"})},
    {"XdgConfigDirsInTheirOrderBeforeTheSystems",
     user_env_with("XDG_CONFIG_DIRS", "/opt/cfg:relative:/srv/x/"),
     {"/srv/x/taston/TASTON.cfg", "/home/op/relative/taston/TASTON.cfg", "/etc/taston/TASTON.cfg"},
     "/srv/x/taston/TASTON.cfg",
     {"/usr/bin", "/home/op/.config/taston", "/opt/cfg/taston", "/srv/x/taston"}},
    {"XdgConfigDirsReplaceEtcXdg",
     user_env_with("XDG_CONFIG_DIRS", "/opt/cfg"),
     {"/etc/xdg/taston/TASTON.cfg"},
     std::nullopt,
     then_system({"/usr/bin", "/home/op/.config/taston"}, {"/opt/cfg/taston"})},
    {"EmptyXdgConfigDirsIsUnset",
     user_env_with("XDG_CONFIG_DIRS", ""),
     {"/etc/xdg/taston/TASTON.cfg", "/etc/taston/TASTON.cfg"},
     "/etc/xdg/taston/TASTON.cfg",
     {"/usr/bin", "/home/op/.config/taston", "/etc/xdg/taston"}},
    {"InstalledFolderBeforeEtc",
     kUserEnv,
     {kInstalledConfig, "/etc/taston/TASTON.cfg"},
     kInstalledConfig,
     {"/usr/bin", "/home/op/.config/taston", "/etc/xdg/taston", kInstalledConfigDirectory}},
};

INSTANTIATE_TEST_SUITE_P(Places, SearchOrderTest, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SearchOrderTest, WithoutTheRunningProgramsFileTheOtherPlacesStay) {
  MemoryFileSystem fs("/home/op");
  fs.add_file("/etc/taston/TASTON.cfg", "x");
  // With no variables, no account home and no known program file, the running program's folder and
  // the user's folder both drop out of the list, and the system's places follow directly.
  const ConfigLocation location = locate_config(fs, MapEnvironment{});
  EXPECT_EQ(location.path, "/etc/taston/TASTON.cfg");
  EXPECT_EQ(location.searched, then_system({kNoProgramFile}));
}

// What the reader searches by itself (in-process runs without a location): beside the program
// file, nowhere else.
TEST(SearchOrderTest, BesideTheProgramFileAloneLooksNowhereElse) {
  MemoryFileSystem fs("/home/op");
  fs.add_file("/usr/bin/taston", "x");
  fs.set_program_file("/usr/bin/taston");
  fs.add_file("/home/op/.config/taston/TASTON.cfg", "x");
  fs.add_file("/etc/taston/TASTON.cfg", "x");
  const MapEnvironment env(kUserEnv);
  const ConfigLocation beside = config_beside_program(fs, env);
  EXPECT_EQ(beside.path, std::nullopt);
  EXPECT_EQ(beside.searched, std::vector<std::string>{"/usr/bin"});
  // The same files and environment give a hit in the whole search, so the nullopt above is due to
  // the narrower search.
  EXPECT_EQ(locate_config(fs, env).path, "/home/op/.config/taston/TASTON.cfg");
  // Added after the first calls: the next call looks again and finds it.
  fs.add_file("/usr/bin/TASTON.cfg", "x");
  EXPECT_EQ(config_beside_program(fs, env).path, "/usr/bin/TASTON.cfg");
}

// The name is taken as given, relative or not. No file system is passed, so a missing file shows
// up only when it is opened for reading.
TEST(SearchOrderTest, NamedFileIsNotSearchedFor) {
  const ConfigLocation location = named_config("my.cfg");
  EXPECT_EQ(location.path, "my.cfg");
  EXPECT_TRUE(location.searched.empty());
}

}  // namespace
}  // namespace taston
