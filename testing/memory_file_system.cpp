/*
 * Keeps a tree of files as one flat map from normalised absolute path to node. Each path coming in
 * goes through normalise, so different spellings of a path meet at the same key, and the adding
 * methods create missing parents before they store the entry itself. open_read hands out a reader
 * that shares the file's bytes and the counter of open files with the file system.
 */
#include "testing/memory_file_system.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace taston::test {

namespace {

// Holds its own share of the bytes and of the counter, so replacing the file does not disturb a
// reader already open, and the reader may outlive the file system.
class MemoryByteReader final : public ByteReader {
 public:
  MemoryByteReader(std::shared_ptr<const std::string> bytes, std::shared_ptr<int> open_files)
      : bytes_(std::move(bytes)), open_files_(std::move(open_files)) {
    // Paired with the decrement in the destructor; copying is deleted because a copy would be
    // counted down without having been counted up.
    ++*open_files_;
  }
  ~MemoryByteReader() override { --*open_files_; }
  MemoryByteReader(const MemoryByteReader&) = delete;
  MemoryByteReader& operator=(const MemoryByteReader&) = delete;

  bool read(std::uint8_t& byte) override {
    if (next_ >= bytes_->size()) return false;
    byte = static_cast<std::uint8_t>((*bytes_)[next_++]);
    return true;
  }
  bool at_end() override { return next_ >= bytes_->size(); }

 private:
  std::shared_ptr<const std::string> bytes_;
  std::shared_ptr<int> open_files_;
  std::size_t next_ = 0;
};

}  // namespace

// Starting at "/" gives a relative current_dir something to be resolved against: "home/op" becomes
// "/home/op".
MemoryFileSystem::MemoryFileSystem(std::string current_dir) : current_dir_("/") {
  put("/", Kind::kDirectory);
  set_current_directory(current_dir);
}

std::string MemoryFileSystem::normalise(const std::string& path) const {
  std::filesystem::path p(path);
  if (p.is_relative()) p = std::filesystem::path(current_dir_) / p;
  // Normalising can leave a slash at the end, as "/a/b/.." gives "/a/"; it is stripped so that the
  // key matches "/a", while the root keeps its only character.
  std::string text = p.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

void MemoryFileSystem::add_parents(const std::string& normalised_path) {
  std::filesystem::path parent = std::filesystem::path(normalised_path).parent_path();
  // Climbs until an ancestor is already stored. Stopping there is enough, because an entry is only
  // stored after its own parents.
  while (!parent.empty() && nodes_.find(parent.string()) == nodes_.end()) {
    put(parent.string(), Kind::kDirectory);
    parent = parent.parent_path();
  }
}

void MemoryFileSystem::put(const std::string& normalised_path, Kind kind,
                           std::shared_ptr<const std::string> bytes) {
  // A replaced entry keeps its place in the listing.
  auto [it, inserted] = nodes_.try_emplace(normalised_path);
  if (inserted) it->second.created = next_created_++;
  it->second.kind = kind;
  it->second.bytes = std::move(bytes);
}

void MemoryFileSystem::set_current_directory(const std::string& dir) {
  current_dir_ = normalise(dir);
  // The directory is created if missing, so the current directory can be listed like any other.
  add_directory(current_dir_);
}

void MemoryFileSystem::add_file(const std::string& path, std::string bytes) {
  const std::string key = normalise(path);
  add_parents(key);
  put(key, Kind::kFile, std::make_shared<const std::string>(std::move(bytes)));
}

void MemoryFileSystem::add_directory(const std::string& path) {
  const std::string key = normalise(path);
  add_parents(key);
  put(key, Kind::kDirectory);
}

void MemoryFileSystem::add_special(const std::string& path) {
  const std::string key = normalise(path);
  add_parents(key);
  put(key, Kind::kSpecial);
}

const MemoryFileSystem::Node* MemoryFileSystem::find(const std::string& path) const {
  auto it = nodes_.find(normalise(path));
  return it == nodes_.end() ? nullptr : &it->second;
}

bool MemoryFileSystem::is_regular_file(const std::string& path) {
  const Node* node = find(path);
  return node != nullptr && node->kind == Kind::kFile;
}

std::vector<std::string> MemoryFileSystem::list_directory(const std::string& dir) {
  std::vector<std::string> names;
  const Node* node = find(dir);
  // A missing path and a file both give an empty list, the same as an empty directory.
  if (node == nullptr || node->kind != Kind::kDirectory) return names;
  const std::filesystem::path parent(normalise(dir));
  std::vector<std::pair<std::uint64_t, std::string>> entries;
  for (const auto& [key, entry] : nodes_) {
    const std::filesystem::path p(key);
    // The root is its own parent path, so without the first test it would be listed inside itself
    // with an empty name.
    if (key != "/" && p.parent_path() == parent) {
      entries.emplace_back(entry.created, p.filename().string());
    }
  }
  // Pairs sort by creation number first, and since those numbers are unique the names never
  // decide.
  std::ranges::sort(entries);
  for (auto& entry : entries) names.push_back(std::move(entry.second));
  return names;
}

std::unique_ptr<ByteReader> MemoryFileSystem::open_read(const std::string& path) {
  // Counted before the lookup, so that failed attempts are included.
  ++open_attempts_;
  const Node* node = find(path);
  if (node == nullptr || node->kind != Kind::kFile) return nullptr;
  return std::make_unique<MemoryByteReader>(node->bytes, open_files_);
}

}  // namespace taston::test
