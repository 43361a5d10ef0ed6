#include "config/config_locator.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace taston {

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
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// PATH split on ':', empty entries kept.
std::vector<std::string> path_entries(const char* path) {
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

}  // namespace

std::optional<std::string> find_program_directory(FileSystem& fs, const Environment& env) {
  std::vector<std::string> dirs{fs.current_directory()};
  for (const std::string& entry : path_entries(env.get("PATH"))) {
    dirs.push_back(resolve_directory(fs, entry));
  }
  for (const std::string& dir : dirs) {
    if (fs.is_regular_file(join_path(dir, kProgramFileName))) return dir;
  }
  return std::nullopt;
}

std::optional<std::string> find_config_in(FileSystem& fs, const std::string& dir) {
  const std::string exact = join_path(dir, kConfigFileName);
  if (fs.is_regular_file(exact)) return exact;
  std::vector<std::string> names = fs.list_directory(dir);
  std::ranges::sort(names);
  for (const std::string& name : names) {
    if (!equals_ignoring_case(name, kConfigFileName)) continue;
    const std::string path = join_path(dir, name);
    if (fs.is_regular_file(path)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> find_config_file(FileSystem& fs, const Environment& env) {
  const std::optional<std::string> dir = find_program_directory(fs, env);
  if (!dir) return std::nullopt;
  return find_config_in(fs, *dir);
}

ConfigLocation named_config(const std::string& path) { return ConfigLocation{path, {}}; }

ConfigLocation locate_config(FileSystem& fs, const Environment& env) {
  ConfigLocation location;
  location.searched.push_back("beside the program file (the current folder, then PATH)");
  location.path = find_config_file(fs, env);
  return location;
}

}  // namespace taston
