#include "main/sent_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace taston {
namespace {

// 2027-01-04T17:50:42.123+01:00.
constexpr WallTime kBegan{1'799'081'442'123'456, 3600};

SentRecord record(std::string ptt = "none", std::string detail = "") {
  SentRecord r;
  r.began = kBegan;
  r.key = "#";
  r.sequence = "*0P1D";
  r.duration_ms = 2110;
  r.ptt = std::move(ptt);
  r.ptt_detail = std::move(detail);
  return r;
}

// Cut by the time-out: what went out, and what not.
SentRecord cut(std::string sent, std::string not_sent) {
  SentRecord r = record();
  r.cut = true;
  r.sequence = std::move(sent);
  r.not_sent = std::move(not_sent);
  return r;
}

TEST(SentLog, TextAndJsonLinesTellTheSameFields) {
  struct Case {
    SentRecord r;
    const char* text;
    const char* json;
  };
  const Case cases[] = {
      {record(), "2027-01-04T17:50:42.123+01:00 # *0P1D 2110ms none\n",
       "{\"time\":\"2027-01-04T17:50:42.123+01:00\",\"key\":\"#\",\"sequence\":\"*0P1D\","
       "\"duration_ms\":2110,\"ptt\":\"none\"}\n"},
      {record("on-off confirmed"),
       "2027-01-04T17:50:42.123+01:00 # *0P1D 2110ms on-off confirmed\n",
       "{\"time\":\"2027-01-04T17:50:42.123+01:00\",\"key\":\"#\",\"sequence\":\"*0P1D\","
       "\"duration_ms\":2110,\"ptt\":\"on-off confirmed\"}\n"},
      // What the rig said stays on one line, and is escaped as JSON has it: quotes, backslashes,
      // control characters, a byte that is not UTF-8; UTF-8 as it is.
      {record("failed", "rig \"IC-7300\\\" said\n\x01\xff\xc3\xa9"),
       "2027-01-04T17:50:42.123+01:00 # *0P1D 2110ms failed: rig \"IC-7300\\\" said  "
       "\xff\xc3\xa9\n",
       "{\"time\":\"2027-01-04T17:50:42.123+01:00\",\"key\":\"#\",\"sequence\":\"*0P1D\","
       "\"duration_ms\":2110,\"ptt\":\"failed\",\"ptt_detail\":\"rig \\\"IC-7300\\\\\\\" "
       "said\\u000a\\u0001\\ufffd\xc3\xa9\"}\n"},
      // Cut: what went out, then what did not; nothing sent holds its field with "-"; a cut in
      // the tail alone sent every symbol.
      {cut("*0", "P1D"), "2027-01-04T17:50:42.123+01:00 # *0 2110ms cut:P1D none\n",
       "{\"time\":\"2027-01-04T17:50:42.123+01:00\",\"key\":\"#\",\"sequence\":\"*0\","
       "\"duration_ms\":2110,\"cut\":true,\"not_sent\":\"P1D\",\"ptt\":\"none\"}\n"},
      {cut("", "*0P1D"), "2027-01-04T17:50:42.123+01:00 # - 2110ms cut:*0P1D none\n",
       "{\"time\":\"2027-01-04T17:50:42.123+01:00\",\"key\":\"#\",\"sequence\":\"\","
       "\"duration_ms\":2110,\"cut\":true,\"not_sent\":\"*0P1D\",\"ptt\":\"none\"}\n"},
      {cut("*0P1D", ""), "2027-01-04T17:50:42.123+01:00 # *0P1D 2110ms cut none\n",
       "{\"time\":\"2027-01-04T17:50:42.123+01:00\",\"key\":\"#\",\"sequence\":\"*0P1D\","
       "\"duration_ms\":2110,\"cut\":true,\"not_sent\":\"\",\"ptt\":\"none\"}\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(log_line(c.r, LogFormat::kText), c.text);
    EXPECT_EQ(log_line(c.r, LogFormat::kJson), c.json);
  }
  // Cut by the time-out before its first tone: nothing sent, and the text's fields stay in place.
  SentRecord nothing = record("on-off confirmed");
  nothing.sequence.clear();
  EXPECT_EQ(log_line(nothing, LogFormat::kText),
            "2027-01-04T17:50:42.123+01:00 # - 2110ms on-off confirmed\n");
  EXPECT_NE(log_line(nothing, LogFormat::kJson).find("\"sequence\":\"\","), std::string::npos);
}

TEST(SentLog, ThePttAsTheRigAnswered) {
  struct Case {
    const char* name;
    bool transmitter;
    PttAnswers answers;
    const char* ptt;
    const char* detail;
  };
  const Case cases[] = {
      {"no transmitter", false, {}, "none", ""},
      {"nothing keyed", true, {}, "none", ""},
      {"both taken", true, {.asked = 2, .unanswered = 0, .refused = {}}, "on-off confirmed", ""},
      {"refused",
       true,
       {.asked = 2, .unanswered = 0, .refused = {"no on", "no off"}},
       "failed",
       "no on; no off"},
      {"unanswered",
       true,
       {.asked = 2, .unanswered = 1, .refused = {}},
       "unconfirmed",
       "the rig had not answered 1 of 2 changes within 2000 ms"},
  };
  for (const Case& c : cases) {
    SentRecord r = record();
    tell_ptt(c.transmitter ? &c.answers : nullptr, std::chrono::milliseconds(2000), r);
    EXPECT_EQ(r.ptt, c.ptt) << c.name;
    EXPECT_EQ(r.ptt_detail, c.detail) << c.name;
  }
}

// Lines kept as written, or refused from a given one on.
class TestOutput final : public LogOutput {
 public:
  bool append(std::string_view line, std::string& error) override {
    if (lines.size() >= takes) {
      error = "No space left on device";
      ++refused;
      return false;
    }
    lines.emplace_back(line);
    return true;
  }
  std::vector<std::string> lines;
  std::size_t takes = 100;
  int refused = 0;
};

class FixedClock final : public WallClock {
 public:
  WallTime now() override { return kBegan; }
};

// After a line that could not be written, none is: the log holds every sequence up to there.
TEST(SentLog, NothingIsWrittenAfterALineThatCouldNotBe) {
  FixedClock clock;
  TestOutput output;
  output.takes = 1;
  SentLog log(clock, LogFormat::kText, output);
  log.sent(record());
  EXPECT_EQ(log.failure(), "");
  log.sent(record());
  log.sent(record());
  EXPECT_EQ(output.lines.size(), 1u);
  EXPECT_EQ(output.refused, 1);
  EXPECT_EQ(log.failure(), "No space left on device");
}

}  // namespace
}  // namespace taston
