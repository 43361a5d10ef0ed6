#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/environment.h"
#include "config/file_system.h"

namespace taston {

// Where the program file is looked for, and the name of its configuration file beside it.
inline constexpr const char* kProgramFileName = "taston";
inline constexpr const char* kConfigFileName = "TASTON.cfg";

// The directory that holds the program file: the current directory first, then each directory
// of PATH from left to right (an empty entry meaning the current directory). nullopt when none.
std::optional<std::string> find_program_directory(FileSystem& fs, const Environment& env);

// The configuration file in dir: TASTON.cfg if it is a regular file, else the first (in sorted
// order) regular file whose name is taston.cfg in some other letter case.
std::optional<std::string> find_config_in(FileSystem& fs, const std::string& dir);

// Where the configuration is read from, and where it was looked for.
struct ConfigLocation {
  std::optional<std::string> path;    // the file to read; nullopt when none was found
  std::vector<std::string> searched;  // the places looked in, in order; empty for a named file
};

// A file named by the user: read as it is, without a search.
ConfigLocation named_config(const std::string& path);

// The configuration file beside the program file alone (find_program_directory, find_config_in);
// no path when there is none.
ConfigLocation config_beside_program(FileSystem& fs, const Environment& env);

// The system-wide folder of the configuration, as the package installs it.
inline constexpr const char* kSystemConfigDirectory = "/etc/taston";
// The folder a plain installation puts it in: the system configuration folder the build was
// configured for, with /taston (/usr/local/etc/taston under the prefix /usr/local).
extern const char* const kInstalledConfigDirectory;

// The system's folders, in their order: each folder of XDG_CONFIG_DIRS (/etc/xdg when unset;
// relative entries ignored) with /taston, then kInstalledConfigDirectory, then
// kSystemConfigDirectory.
std::vector<std::string> system_config_directories(const Environment& env);

// The program's search for its configuration file, each place with find_config_in's name rule:
// beside the program file (find_program_directory), and where that finds none, the folder of the
// running program's own file, the user's folder ($XDG_CONFIG_HOME/taston, or ~/.config/taston
// when that is unset, ~ being HOME or else the password database's home folder of the user) and
// the system's (system_config_directories). A folder is looked in once.
ConfigLocation locate_config(FileSystem& fs, const Environment& env);

}  // namespace taston
