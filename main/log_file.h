#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "main/sent_log.h"

namespace taston {

// The path that logs to standard error.
inline constexpr const char* kLogToStandardError = "-";

// The log's file, or standard error: appended to, one whole line at a time.
class LogFile final : public LogOutput {
 public:
  // Opens path for appending (created when missing; kLogToStandardError: standard error) and
  // holds it for the run with an exclusive flock, as every output file is held, so that a second
  // run on the log is refused; one it made and left empty is removed again. nullptr and the line
  // that says why when it cannot be.
  static std::unique_ptr<LogFile> open(const std::string& path, std::string& error);
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile() override;

  bool append(std::string_view line, std::string& error) override;

 private:
  LogFile(int fd, bool owned, std::string made_path = "")
      : fd_(fd), owned_(owned), made_path_(std::move(made_path)) {}
  int fd_;
  bool owned_;
  // The file this run made: removed again when nothing was logged in it (the run ended early).
  std::string made_path_;
};

// Writes the whole of text to fd (at its end: the log is opened for appending). False, errno
// set, when it could not be written completely.
bool append_whole(int fd, std::string_view text);

// The one form of a log that could not be opened (errno's words in why).
std::string log_open_fault(const std::string& path, const std::string& why);

}  // namespace taston
