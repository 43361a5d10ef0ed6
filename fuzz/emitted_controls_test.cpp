/*
 * Table-driven check of find_stray against a small fixed set of known strings rather than a
 * terminal's real ones. Each row of the table pairs a byte string with the start of the report it
 * must give, and one parameterized body handles passing and failing rows alike.
 */
#include "fuzz/emitted_controls.h"

#include <gtest/gtest.h>

#include <string>

namespace taston {
namespace {

const EmittedControls kControls({"\x1b[1;1H", "\x1b[1;10H", "\x1b(B\x1b[m", "\a", "\x1b[?25l"});

struct Case {
  const char* name;
  std::string bytes;
  std::string fault;  // the start of the report, empty when the bytes pass
};

class FindStrayTest : public ::testing::TestWithParam<Case> {};

TEST_P(FindStrayTest, ReportsWhatIsNotTheDisplaysOwn) {
  const Case& c = GetParam();
  const std::string report = kControls.find_stray(c.bytes);
  if (c.fault.empty()) {
    EXPECT_EQ(report, "");
  } else {
    // Only the start is compared, so a row needs no more than the fault and its offset. A report
    // shorter than that, an empty one included, simply compares unequal.
    EXPECT_EQ(report.substr(0, c.fault.size()), c.fault) << report;
  }
}

// Offsets count bytes, known strings included: Delete reports 6 because the cursor string before
// it is six bytes long.
INSTANTIATE_TEST_SUITE_P(
    Frames, FindStrayTest,
    ::testing::Values(Case{"TextAndKnownStrings", "\x1b(B\x1b[m\x1b[1;10Hab\u2302\u263a\a\x1b[?25l",
                           ""},
                      Case{"LongestKnownStringWins", "\x1b[1;10Hx", ""},
                      Case{"RawLineFeed", "ab\ncd", "stray control byte at offset 2"},
                      Case{"Delete", "\x1b[1;1H\x7f", "stray control byte at offset 6"},
                      Case{"UnknownEscape", "\x1b[2J", "stray control byte at offset 0"},
                      Case{"KnownStringCutShort", "\x1b[1;1", "stray control byte at offset 0"},
                      Case{"C1AsUtf8",
                           "a\xc2\x9b"
                           "2J",
                           "C1 control at offset 1"},
                      Case{"BareC1Byte", "\x9b", "malformed UTF-8 at offset 0"},
                      Case{"OverlongEscape", "\xc0\x9b", "malformed UTF-8 at offset 0"},
                      Case{"CutUtf8", "\xe2\x94", "malformed UTF-8 at offset 0"},
                      Case{"Surrogate", "\xed\xa0\x80", "malformed UTF-8 at offset 0"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace taston
