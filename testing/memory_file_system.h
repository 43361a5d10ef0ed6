#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/file_system.h"

namespace taston::test {

// Files and directories held in memory, for tests. Paths are absolute or relative to the
// current directory; "." and ".." segments and doubled slashes are resolved. Directory listings
// come in creation order.
class MemoryFileSystem final : public FileSystem {
 public:
  explicit MemoryFileSystem(std::string current_dir = "/");

  void set_current_directory(const std::string& dir);
  // Creates the file (replacing one of the same name) and every directory above it.
  void add_file(const std::string& path, std::string bytes);
  void add_directory(const std::string& path);
  // Something that is neither a file nor a directory (a pipe, a device): it cannot be opened.
  void add_special(const std::string& path);

  // What program_file() tells; unset, it tells nothing.
  void set_program_file(const std::string& path) { program_file_ = path; }

  // Readers handed out and not yet destroyed, i.e. files still open.
  int open_files() const { return *open_files_; }
  // Every open_read call so far, successful or not.
  int open_attempts() const { return open_attempts_; }

  std::string current_directory() override { return current_dir_; }
  bool is_regular_file(const std::string& path) override;
  std::vector<std::string> list_directory(const std::string& dir) override;
  std::unique_ptr<ByteReader> open_read(const std::string& path) override;
  std::optional<std::string> program_file() override { return program_file_; }

 private:
  enum class Kind { kFile, kDirectory, kSpecial };
  struct Node {
    Kind kind = Kind::kFile;
    std::shared_ptr<const std::string> bytes;
    std::uint64_t created = 0;  // listings come in creation order, unsorted like a real one
  };

  std::string normalise(const std::string& path) const;
  void add_parents(const std::string& normalised_path);
  void put(const std::string& normalised_path, Kind kind,
           std::shared_ptr<const std::string> bytes = nullptr);
  const Node* find(const std::string& path) const;

  std::string current_dir_;
  std::map<std::string, Node> nodes_;
  std::shared_ptr<int> open_files_ = std::make_shared<int>(0);
  int open_attempts_ = 0;
  std::uint64_t next_created_ = 0;
  std::optional<std::string> program_file_;
};

}  // namespace taston::test
