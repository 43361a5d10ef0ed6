#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace taston {
namespace {

struct DecodeCase {
  const char* name;
  // A std::string rather than a char pointer, so that the input can hold a NUL; the Ctrl+@ row
  // passes the length 2 for that reason.
  std::string bytes;
  // Calls timeout() once after the last byte: "\x1b" gives no code without it and 27 with it.
  bool then_timeout;
  // A key without a character fills two entries: F7 is 0 and then 0x3B + 6 = 0x41.
  std::vector<int> codes;
};

// A terminal description as terminfo might give it, with one sequence no common table has.
const std::vector<KeySequence> kTerminalKeys = {
    {"\x1bOP", scan::kF1}, {"\x1b[18~", scan::kF1 + 6}, {"\x1bOw", scan::kHome},
    {"\x1b[Z", 0, '+'},    {"plain", scan::kF12},  // does not begin with ESC: left out
};

// Rows for dropped input mostly end in an ordinary character, which shows that the decoder is back
// to plain text. Some literals are split because a hex escape takes every hex digit after it:
// "\xac" followed directly by b would be read as one escape.
const DecodeCase kDecodeCases[] = {
    {"F1Xterm", "\x1bOP", false, {0, 0x3B}},
    {"F1LinuxConsole", "\x1b[[A", false, {0, 0x3B}},
    {"F1Vt220", "\x1b[11~", false, {0, 0x3B}},
    {"F7", "\x1b[18~", false, {0, 0x41}},
    {"F10", "\x1b[21~", false, {0, 0x44}},
    {"F11", "\x1b[23~", false, {0, 0x85}},
    {"F12", "\x1b[24~", false, {0, 0x86}},
    {"ArrowsNormalMode", "\x1b[A\x1b[B\x1b[D\x1b[C", false, {0, 0x48, 0, 0x50, 0, 0x4B, 0, 0x4D}},
    {"ArrowsApplicationMode",
     "\x1bOA\x1bOB\x1bOD\x1bOC",
     false,
     {0, 0x48, 0, 0x50, 0, 0x4B, 0, 0x4D}},
    {"EditingBlock",
     "\x1b[2~\x1b[3~\x1b[1~\x1b[4~\x1b[5~\x1b[6~",
     false,
     {0, 0x52, 0, 0x53, 0, 0x47, 0, 0x4F, 0, 0x49, 0, 0x51}},
    {"HomeEndBothModes", "\x1b[H\x1bOF", false, {0, 0x47, 0, 0x4F}},
    {"TerminalsOwnSequence", "\x1bOw", false, {0, 0x47}},
    // The keypad in application mode gives what its keys give on the PC with NumLock on (its 7
    // sends what this terminal's Home does).
    {"KeypadDigits",
     "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOx\x1bOy",
     false,
     {'0', '1', '2', '3', '4', '5', '6', '8', '9'}},
    {"KeypadOperatorsAndEnter",
     "\x1bOk\x1bOm\x1bOj\x1bOo\x1bOn\x1bOl\x1bOX\x1bOM",
     false,
     {'+', '-', '*', '/', '.', ',', '=', 13}},
    {"TerminalsOwnKeypadKey", "\x1b[Z", false, {'+'}},
    {"ModifiedKeypadKeyDroppedWhole",
     "\x1bO2k\x1bO5q"
     "5",
     false,
     {'5'}},
    {"KeypadFiveWithoutNumLockDropped",
     "\x1bOE\x1b[E"
     "5",
     false,
     {'5'}},
    {"NonEscSequenceIsOrdinaryText", "plain", false, {'p', 'l', 'a', 'i', 'n'}},
    {"Umlaut", "\xc3\xa4\xc3\x9c\xc3\x9f", false, {0x84, 0x9A, 0xE1}},
    {"CharacterWithoutCp437IsDropped",
     "a\xe2\x82\xac"
     "b",
     false,
     {'a', 'b'}},
    {"ControlPictureMapsBack", "\xe2\x98\xba\xe2\x8c\x82", false, {0x01, 0x7F}},
    {"BrokenUtf8IsDropped",
     "\xc3"
     "a\xa4\xff"
     "b",
     false,
     {'a', 'b'}},
    {"OverlongUtf8IsDropped",
     "\xc0\xaf\xe0\x80\xaf"
     "x",
     false,
     {'x'}},
    {"EnterBackspaceTab", "\r\n\x7f\x08\t", false, {13, 13, 8, 8, 9}},
    {"ControlBytesAsTheyAre", "\x01\x1a", false, {0x01, 0x1A}},
    // NUL (Ctrl+@) as the PC gives it: alone, a 0 would swallow the next key as its second code.
    {"CtrlAtIsZeroThenItsScanCode", std::string("\0a", 2), false, {0, 0x03, 'a'}},
    {"LoneEscWaitsForTheTimeout", "\x1b", false, {}},
    {"LoneEscAfterTimeout", "\x1b", true, {27}},
    {"EscEsc", "\x1b\x1b", true, {27, 27}},
    {"EscThenArrow", "\x1b\x1b[A", false, {27, 0, 0x48}},
    {"EscThenEnter", "\x1b\r", false, {27, 13}},
    {"UnknownCsiDroppedWhole",
     "\x1b[1;5A"
     "x",
     false,
     {'x'}},
    {"UnknownTildeKeyDroppedWhole",
     "\x1b[99~"
     "y",
     false,
     {'y'}},
    {"UnknownSs3DroppedWhole",
     "\x1bOZ"
     "z",
     false,
     {'z'}},
    {"AltLetterDropped",
     "\x1bx"
     "5",
     false,
     {'5'}},
    {"UnfinishedSequenceDroppedOnTimeout", "\x1b[1", true, {}},
    {"SequenceCutByControlByte", "\x1b[1\r", false, {13}},
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in failure messages.
void PrintTo(const DecodeCase& test, std::ostream* out) { *out << test.name; }

class KeyDecoderTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(KeyDecoderTest, GivesThePcKeyCodes) {
  const DecodeCase& test = GetParam();
  KeyDecoder decoder(kTerminalKeys);
  // Where char is signed, 0xC3 is held as -61; the cast makes it 195 again.
  for (char byte : test.bytes) decoder.feed(static_cast<std::uint8_t>(byte));
  if (test.then_timeout) decoder.timeout();
  std::vector<int> codes;
  while (decoder.has_key()) codes.push_back(decoder.take_key());
  EXPECT_EQ(codes, test.codes);
  // One row alone ends inside an escape sequence and is picked out by its name, so renaming it
  // means changing this line too. The std::string makes the comparison one of text, not of
  // pointers.
  EXPECT_EQ(decoder.waiting(), test.name == std::string("LoneEscWaitsForTheTimeout"));
}

// The result becomes part of the test's name, so row names must be unique and hold only letters
// and digits.
std::string case_name(const ::testing::TestParamInfo<DecodeCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoderTest, ::testing::ValuesIn(kDecodeCases), case_name);

// A terminal's replies to queries are control strings: swallowed whole, whatever they hold, up to
// their ST or BEL; the key after one is read as it is. Bytes are fed, then the timeout reported
// (when asked for), then the bytes after it.
struct ControlStringCase {
  const char* name;
  std::string bytes;
  bool then_timeout;
  std::string after;
  std::vector<int> codes;
  const char* codeset = "UTF-8";
};

const std::string kLongestString =
    "\x1b]52;c;" + std::string(KeyDecoder::kMaxControlStringBytes - 6, 'A');

const ControlStringCase kControlStringCases[] = {
    {"XtversionReply", "\x1bP>|xterm(380)\x1b\\5", false, "", {'5'}},
    {"Osc11ColourReplyEndedByBel",
     "\x1b]11;rgb:0000/0000/0000\x07"
     "5",
     false,
     "",
     {'5'}},
    {"Osc11ColourReplyEndedBySt", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\5", false, "", {'5'}},
    {"DecrqssReply", "\x1bP1$r0;1;4m\x1b\\5", false, "", {'5'}},
    {"Osc52ClipboardReply",
     "\x1b]52;c;MTIzNDVBQkNERUZHSElKS0w=\x07"
     "5",
     false,
     "",
     {'5'}},
    {"KittyGraphicsReply", "\x1b_Gi=31;OK\x1b\\5", false, "", {'5'}},
    {"PrivacyMessageAndStartOfString", "\x1b^pm 1\x1b\\\x1bXsos 2\x1b\\5", false, "", {'5'}},
    {"EmptyString", "\x1bP\x1b\\5", false, "", {'5'}},
    // A title with characters of its own: U+041C's second byte is 9Ch, not an ST.
    {"Utf8TextInside",
     "\x1b]0;\xc3\xa4\xd0\x9c"
     "1\x07"
     "5",
     false,
     "",
     {'5'}},
    {"C1IntroducerAndStInUtf8",
     "\xc2\x90>|xterm(380)\xc2\x9c"
     "5",
     false,
     "",
     {'5'}},
    {"C1OscEndedByBelInUtf8",
     "\xc2\x9d"
     "11;rgb:0000/0000/0000\x07"
     "5",
     false,
     "",
     {'5'}},
    {"C1CsiInUtf8",
     "\xc2\x9b"
     "A",
     false,
     "",
     {0, 0x48}},
    {"C1IntroducerAndStAsBytes",
     "\x90>|xterm(380)\x9c"
     "5",
     false,
     "",
     {'5'},
     "ISO-8859-1"},
    {"C1CsiAsByte",
     "\x9b"
     "A",
     false,
     "",
     {0, 0x48},
     "ISO-8859-1"},
    // Cut short: by a sequence of its own, by the ESC key, by the wait running out.
    {"CutShortByAKeysSequence", "\x1b]11;rgb:00\x1b[A", false, "", {0, 0x48}},
    {"CutShortByTheEscKey", "\x1b]11;rgb:00\x1b", true, "", {27}},
    {"UnterminatedDroppedOnTimeout", "\x1bP>|xterm(3", true, "5", {'5'}},
    {"AltShiftPAloneDroppedOnTimeout", "\x1bP", true, "5", {'5'}},
    {"LongestStringSwallowed",
     kLongestString + "\x07"
                      "5",
     false,
     "",
     {'5'}},
    {"OverlongStringEndsAtTheBound", kLongestString + "X5", false, "", {'5'}},
};

void PrintTo(const ControlStringCase& test, std::ostream* out) { *out << test.name; }

class ControlStringTest : public ::testing::TestWithParam<ControlStringCase> {};

TEST_P(ControlStringTest, IsSwallowedWhole) {
  const ControlStringCase& test = GetParam();
  KeyDecoder decoder({}, Charset(test.codeset));
  for (char byte : test.bytes) decoder.feed(static_cast<std::uint8_t>(byte));
  if (test.then_timeout) decoder.timeout();
  for (char byte : test.after) decoder.feed(static_cast<std::uint8_t>(byte));
  std::vector<int> codes;
  while (decoder.has_key()) codes.push_back(decoder.take_key());
  EXPECT_EQ(codes, test.codes);
  EXPECT_FALSE(decoder.waiting());
}

std::string string_case_name(const ::testing::TestParamInfo<ControlStringCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Replies, ControlStringTest, ::testing::ValuesIn(kControlStringCases),
                         string_case_name);

// The wait for the rest: a key's sequence waits the short escape timeout, a string's text the
// longer gap its parts may leave, but not right after its introducer (Alt+Shift+P) nor after an
// ESC in it (the ESC key).
TEST(KeyDecoder, ControlStringTextIsWaitedForLonger) {
  KeyDecoder decoder;
  const auto feed = [&decoder](const std::string& bytes) {
    for (char byte : bytes) decoder.feed(static_cast<std::uint8_t>(byte));
  };
  feed("\x1bP");
  EXPECT_TRUE(decoder.waiting());
  EXPECT_FALSE(decoder.in_control_string());
  feed(">|xte");
  EXPECT_TRUE(decoder.in_control_string());
  feed("\x1b");
  EXPECT_FALSE(decoder.in_control_string());
  feed("\\");
  EXPECT_FALSE(decoder.waiting());
  feed("\x1b[1");
  EXPECT_TRUE(decoder.waiting());
  EXPECT_FALSE(decoder.in_control_string());
}

TEST(KeyDecoder, TerminalSequencesWinOverCommonOnes) {
  // A terminal whose F5 is what others send for Up.
  KeyDecoder decoder({{"\x1b[A", scan::kF1 + 4}});
  for (char byte : std::string("\x1b[A")) decoder.feed(static_cast<std::uint8_t>(byte));
  // Stops the test here if nothing was decoded, before a code is taken from an empty queue.
  ASSERT_TRUE(decoder.has_key());
  EXPECT_EQ(decoder.take_key(), 0);
  // 0x3B + 4 = 0x3F is F5; the common meaning, Up, would give 0x48.
  EXPECT_EQ(decoder.take_key(), 0x3F);
}

}  // namespace
}  // namespace taston
