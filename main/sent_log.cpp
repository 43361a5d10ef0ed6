/*
 * Turns the record of a sequence into one line of text or JSON and hands it to the log's output. A
 * caller that wants the PTT outcome in the line runs tell_ptt on the record before SentLog::sent,
 * which formats it with log_line. The first failed append is remembered in failure_, and that same
 * string then blocks all later lines.
 */
#include "main/sent_log.h"

#include <cstdio>

namespace taston {

namespace {

// The length of the UTF-8 character that starts text (at least 1 byte left); 0 when the bytes
// there are not one.
std::size_t utf8_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned min = 0;
  if (lead < 0x80) return 1;
  // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could start only overlong forms, and leads
  // above 0xF4 would pass U+10FFFF, so all of these fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  // A character cut short by the end of the text counts as invalid, which also keeps byte(i) below
  // within bounds.
  if (text.size() < length) return 0;
  // The shift leaves the lead's payload bits. For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29
  // gives 0xE9.
  unsigned code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  // min refuses overlong forms: E0 80 80 decodes to 0, which is below 0x800, so the result is 0.
  return code >= min && code <= 0x10FFFF && !surrogate ? length : 0;
}

// A JSON string: quotes, backslashes and control characters escaped, a byte that is not UTF-8
// given as U+FFFD.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.front());
    const std::size_t length = utf8_length(text);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else if (length == 0) {
      // Only the one bad byte is used up, so a good character right behind it is still read whole.
      out += "\\ufffd";
    } else {
      out.append(text.substr(0, length));
      // The last byte of the character is left for the removal that all branches share.
      text.remove_prefix(length - 1);
    }
    text.remove_prefix(1);
  }
  return out + "\"";
}

// One line stays one line: control characters become spaces.
std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return out;
}

}  // namespace

void tell_ptt(const PttAnswers* answers, std::chrono::milliseconds waited, SentRecord& record) {
  record.ptt_detail.clear();
  if (answers == nullptr || answers->asked == 0) {
    record.ptt = "none";
  } else if (!answers->refused.empty()) {
    // A refusal outranks missing answers: with one change refused and another unanswered, the
    // record says "failed" and lists only the refusals.
    record.ptt = "failed";
    for (const std::string& line : answers->refused) {
      record.ptt_detail += (record.ptt_detail.empty() ? "" : "; ") + line;
    }
  } else if (answers->unanswered > 0) {
    record.ptt = "unconfirmed";
    record.ptt_detail = "the rig had not answered " + std::to_string(answers->unanswered) + " of " +
                        std::to_string(answers->asked) + " changes within " +
                        std::to_string(waited.count()) + " ms";
  } else {
    record.ptt = "on-off confirmed";
  }
}

std::string log_line(const SentRecord& record, LogFormat format) {
  const std::string time = iso8601_local(record.began);
  if (format == LogFormat::kJson) {
    std::string line = "{\"time\":" + json_string(time) + ",\"key\":" + json_string(record.key) +
                       ",\"sequence\":" + json_string(record.sequence) +
                       ",\"duration_ms\":" + std::to_string(record.duration_ms) +
                       ",\"ptt\":" + json_string(record.ptt);
    if (!record.ptt_detail.empty()) line += ",\"ptt_detail\":" + json_string(record.ptt_detail);
    return line + "}\n";
  }
  // A field that is never empty: nothing sent (a time-out before the first tone) is "-".
  const std::string& sequence = record.sequence.empty() ? std::string("-") : record.sequence;
  std::string line = time + " " + record.key + " " + sequence + " " +
                     std::to_string(record.duration_ms) + "ms " + record.ptt;
  if (!record.ptt_detail.empty()) line += ": " + one_line(record.ptt_detail);
  return line + "\n";
}

void SentLog::sent(const SentRecord& record) {
  if (!failure_.empty()) return;
  std::string error;
  // failure_ must not stay empty after a failed append, or the next record would be written behind
  // the gap; "?" stands in when the output gives no reason.
  if (!output_.append(log_line(record, format_), error)) failure_ = error.empty() ? "?" : error;
}

}  // namespace taston
