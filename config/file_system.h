#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace taston {

// A file opened read-only in binary mode, read one byte at a time through a buffer.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads the next byte; false when the file has no further byte.
  virtual bool read(std::uint8_t& byte) = 0;
  // True as soon as the byte just read was the file's last.
  virtual bool at_end() = 0;
};

// The file services the configuration reader needs, as a seam.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::string current_directory() = 0;
  // A regular file (after following links) exists at path.
  virtual bool is_regular_file(const std::string& path) = 0;
  // Names of the entries of dir; empty when it cannot be listed.
  virtual std::vector<std::string> list_directory(const std::string& dir) = 0;
  // nullptr when the file cannot be opened as a regular file.
  virtual std::unique_ptr<ByteReader> open_read(const std::string& path) = 0;
  // The file of the running program itself, whatever name or link it was started by; nullopt
  // when the system does not tell.
  virtual std::optional<std::string> program_file() { return std::nullopt; }
};

class RealFileSystem final : public FileSystem {
 public:
  std::string current_directory() override;
  bool is_regular_file(const std::string& path) override;
  std::vector<std::string> list_directory(const std::string& dir) override;
  std::unique_ptr<ByteReader> open_read(const std::string& path) override;
  std::optional<std::string> program_file() override;
  // Why open_read gave nothing for path: the system's words, or that it is no regular file.
  static std::string why_not_opened(const std::string& path);
};

}  // namespace taston
