/*
 * Searches folders for the configuration file, asking the FileSystem and Environment passed in.
 * config_beside_program finds the program's folder and looks there; locate_config starts with that
 * and, without a path, goes through the fallback folders until one has the file. Both record the
 * places in searched whether or not they hold a file, so a caller can tell where it was looked
 * for. No file is opened here; the result is a path.
 */
#include "config/config_locator.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#ifndef TASTON_INSTALLED_CONFIG_DIRECTORY
#error "TASTON_INSTALLED_CONFIG_DIRECTORY is set by the build from its system configuration folder"
#endif

namespace taston {

const char* const kInstalledConfigDirectory = TASTON_INSTALLED_CONFIG_DIRECTORY;

namespace {

std::string join_path(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

// A relative PATH entry names a directory below the current one.
std::string resolve_directory(FileSystem& fs, const std::string& entry) {
  if (entry.empty()) return fs.current_directory();
  if (entry.front() == '/') return entry;
  return join_path(fs.current_directory(), entry);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // Names of different length are unequal. The casts are needed because tolower is undefined for
  // negative values other than EOF, and where char is signed, bytes above 0x7F are negative.
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// A list of folders split on ':', empty entries kept.
std::vector<std::string> path_entries(const char* path) {
  // /usr/bin::/bin gives /usr/bin, an empty entry and /bin. A null path gives no entries, but an
  // empty string gives one empty entry, which find_program_directory takes as the current
  // directory.
  std::vector<std::string> entries;
  if (path == nullptr) return entries;
  std::string_view rest(path);
  for (;;) {
    const std::size_t colon = rest.find(':');
    entries.emplace_back(rest.substr(0, colon));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return entries;
}

// The place searched first, when no program file was found to search beside.
constexpr const char* kNoProgramFilePlace = "no \"taston\" in the current folder or on PATH";

std::string without_trailing_slashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// A variable that names a folder: set, not empty and absolute (the XDG rule for its variables).
std::optional<std::string> absolute_folder(const Environment& env, const char* name) {
  const char* value = env.get(name);
  // An empty value is refused here too, as its first character is the NUL.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

// The user's home folder: HOME, else (unset or not absolute) the one the password database gives,
// as glib and the shells take it.
std::optional<std::string> home_folder(const Environment& env) {
  if (std::optional<std::string> home = absolute_folder(env, "HOME")) return home;
  std::optional<std::string> account = env.account_home();
  if (!account || account->empty() || account->front() != '/') return std::nullopt;
  return account;
}

// The places after the search beside the program file, in their order.
std::vector<std::string> fallback_directories(FileSystem& fs, const Environment& env) {
  std::vector<std::string> dirs;
  if (const std::optional<std::string> file = fs.program_file()) {
    const std::size_t slash = file->rfind('/');
    // For a program at /taston the slash is at 0 and substr would give an empty folder name, so
    // the root is named outright.
    if (slash != std::string::npos) dirs.push_back(slash == 0 ? "/" : file->substr(0, slash));
  }
  // A usable XDG_CONFIG_HOME replaces the home folder: ~/.config/taston is then not tried, even if
  // the first folder holds no file.
  if (const std::optional<std::string> config_home = absolute_folder(env, "XDG_CONFIG_HOME")) {
    dirs.push_back(join_path(*config_home, "taston"));
  } else if (const std::optional<std::string> home = home_folder(env)) {
    dirs.push_back(join_path(*home, ".config/taston"));
  }
  for (std::string& dir : system_config_directories(env)) dirs.push_back(std::move(dir));
  return dirs;
}

}  // namespace

std::vector<std::string> system_config_directories(const Environment& env) {
  std::vector<std::string> dirs;
  const char* config_dirs = env.get("XDG_CONFIG_DIRS");
  for (const std::string& entry : path_entries(config_dirs != nullptr ? config_dirs : "/etc/xdg")) {
    if (!entry.empty() && entry.front() == '/') dirs.push_back(join_path(entry, "taston"));
  }
  // Both are added even if they name the same folder; locate_config passes over the second.
  dirs.emplace_back(kInstalledConfigDirectory);
  dirs.emplace_back(kSystemConfigDirectory);
  return dirs;
}

std::optional<std::string> find_program_directory(FileSystem& fs, const Environment& env) {
  std::vector<std::string> dirs{fs.current_directory()};
  for (const std::string& entry : path_entries(env.get("PATH"))) {
    dirs.push_back(resolve_directory(fs, entry));
  }
  for (const std::string& dir : dirs) {
    // The first match is final: config_beside_program looks in this folder alone, even if a later
    // PATH folder holds both a program file and a configuration.
    if (fs.is_regular_file(join_path(dir, kProgramFileName))) return dir;
  }
  return std::nullopt;
}

std::optional<std::string> find_config_in(FileSystem& fs, const std::string& dir) {
  const std::string exact = join_path(dir, kConfigFileName);
  if (fs.is_regular_file(exact)) return exact;
  std::vector<std::string> names = fs.list_directory(dir);
  // Sorting makes the choice independent of the listing's order: Taston.cfg comes before
  // taston.cfg, as capitals sort lower.
  std::ranges::sort(names);
  for (const std::string& name : names) {
    if (!equals_ignoring_case(name, kConfigFileName)) continue;
    const std::string path = join_path(dir, name);
    if (fs.is_regular_file(path)) return path;
  }
  return std::nullopt;
}

ConfigLocation named_config(const std::string& path) { return ConfigLocation{path, {}}; }

ConfigLocation config_beside_program(FileSystem& fs, const Environment& env) {
  ConfigLocation location;
  if (const std::optional<std::string> dir = find_program_directory(fs, env)) {
    location.searched.push_back(*dir);
    location.path = find_config_in(fs, *dir);
  } else {
    location.searched.emplace_back(kNoProgramFilePlace);
  }
  return location;
}

ConfigLocation locate_config(FileSystem& fs, const Environment& env) {
  ConfigLocation location = config_beside_program(fs, env);
  if (location.path) return location;
  for (const std::string& dir : fallback_directories(fs, env)) {
    const std::string key = without_trailing_slashes(dir);
    const auto looked_in = [&key](const std::string& place) {
      // Compared without trailing slashes, so /opt/taston/ and /opt/taston are one place, while
      // searched keeps the spelling met first. Only the text is compared: two different paths to
      // one folder count as two places.
      return without_trailing_slashes(place) == key;
    };
    if (std::ranges::any_of(location.searched, looked_in)) continue;
    location.searched.push_back(dir);
    location.path = find_config_in(fs, dir);
    if (location.path) break;
  }
  return location;
}

}  // namespace taston
