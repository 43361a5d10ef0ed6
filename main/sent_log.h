#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rig/transmitter.h"
#include "time/wall_clock.h"

namespace taston {

enum class LogFormat { kText, kJson };
inline constexpr const char* kLogFormatWords[] = {"text", "json"};

// One sequence sent, as its line in the log tells it.
struct SentRecord {
  WallTime began;
  std::string key;       // the key of its slot ("1"-"9", "0", "#", "+", "A"-"L"), or "send"
  std::string sequence;  // the symbols played (cut: those that went out)
  std::int64_t duration_ms = 0;
  bool cut = false;          // the transmit time-out cut it
  std::string not_sent;      // cut: the symbols it did not send
  std::string ptt = "none";  // none, on-off confirmed, failed or unconfirmed
  std::string ptt_detail;    // why, when it failed or is unconfirmed
};

// How the transmitter went for a sequence: none without one (or when the sequence keyed
// nothing), else from the rig's answers, waited for at most `waited`.
void tell_ptt(const PttAnswers* answers, std::chrono::milliseconds waited, SentRecord& record);

// The record's line, with its newline. Text: the time, the key, the sequence ("-" when none went
// out) and the duration ("2110ms"), one space apart; for a cut sequence "cut", with ":" and the
// symbols not sent when there are any; then the rest of the line for the PTT ("failed: why").
// JSON: one object with the same fields (time, key, sequence, duration_ms, for a cut sequence
// cut and not_sent, ptt, ptt_detail when there is one).
std::string log_line(const SentRecord& record, LogFormat format);

// Where the log's lines go, as a seam: each appended whole, and flushed, or false and why not.
class LogOutput {
 public:
  virtual ~LogOutput() = default;
  virtual bool append(std::string_view line, std::string& error) = 0;
};

// The log of the sequences sent: each one's line, stamped by the wall clock.
class SentLog {
 public:
  SentLog(WallClock& clock, LogFormat format, LogOutput& output)
      : clock_(clock), format_(format), output_(output) {}
  WallTime now() { return clock_.now(); }
  // Writes the record's line; after a line that could not be written nothing more is, so that
  // the log has no gap: it holds every sequence up to there.
  void sent(const SentRecord& record);
  // Why a line could not be written; empty while every line was.
  const std::string& failure() const { return failure_; }

 private:
  WallClock& clock_;
  LogFormat format_;
  LogOutput& output_;
  std::string failure_;
};

}  // namespace taston
