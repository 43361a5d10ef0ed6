#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "console/stream_keys.h"
#include "console/terminal_keys.h"
#include "testing/pty.h"
#include "testing/signal_test.h"

namespace taston {
namespace {
using namespace taston::test;

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pipe() {
    close(fds_[0]);
    close_writer();
  }
  int reader() const { return fds_[0]; }
  void write(const std::string& bytes) {
    ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close_writer() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// A key source that waits for a key that never comes would hang the test run; the alarm ends it
// instead, as a failure.
class KeySourceTest : public ::testing::Test {
 protected:
  void SetUp() override { alarm(30); }
  void TearDown() override { alarm(0); }
};
class TerminalKeysTest : public KeySourceTest {};
class StreamKeysTest : public KeySourceTest {};

std::vector<int> read_keys(KeySource& keys, int count, bool& any_blocked) {
  std::vector<int> codes;
  any_blocked = false;
  for (int i = 0; i < count; ++i) {
    bool blocked = true;
    codes.push_back(keys.read_key(blocked));
    any_blocked = any_blocked || blocked;
  }
  return codes;
}

TEST_F(TerminalKeysTest, TypedAheadKeysComeInOrderWithoutBlocking) {
  Pipe input;
  input.write("1\x1b[A\xc3\xa4\r\x1bOP3");
  input.close_writer();  // a key lost on the way shows as ESC, not as a wait
  TerminalKeys keys(input.reader(), KeyDecoder());
  bool blocked = false;
  EXPECT_EQ(read_keys(keys, 8, blocked), (std::vector<int>{'1', 0, 0x48, 0x84, 13, 0, 0x3B, '3'}));
  EXPECT_FALSE(blocked);
}

TEST_F(TerminalKeysTest, LoneEscIsTheEscKeyOnceTheRestDoesNotCome) {
  Pipe input;
  input.write("\x1b");
  TerminalKeys keys(input.reader(), KeyDecoder(), /*escape_timeout_ms=*/0);
  bool blocked = false;
  EXPECT_EQ(keys.read_key(blocked), 27);
  input.write("\x1b\x1b");
  EXPECT_EQ(read_keys(keys, 2, blocked), (std::vector<int>{27, 27}));
}

// A reply that comes in parts further apart than a key's escape timeout is still swallowed
// whole; one cut off for longer than the string's gap, or one that never ends however its bytes
// keep coming, gives the keys after it back. (Bounds made small: escape 20 ms, gap 400 ms,
// limit 600 ms.)
TEST_F(TerminalKeysTest, ControlStringInPartsIsSwallowedWithinItsBounds) {
  using std::chrono::milliseconds;
  Pipe input;
  TerminalKeys keys(input.reader(), KeyDecoder(), 20, 400, 600);
  bool blocked = false;
  const auto next_key = [&keys, &blocked] {
    int code = KeySource::kInterrupted;
    while (code == KeySource::kInterrupted) code = keys.read_key(blocked);
    return code;
  };
  std::thread typist([&input] {
    input.write("\x1b]11;rgb:00");
    std::this_thread::sleep_for(milliseconds(150));
    input.write(
        "00/0000/0000\x07"
        "1");
    input.write("\x1bP>|xte");
    std::this_thread::sleep_for(milliseconds(500));  // cut off: past the gap
    input.write("2");
    input.write("\x1b]52;c;");
    for (int i = 0; i < 8; ++i) {  // typed on into a string that never ends
      std::this_thread::sleep_for(milliseconds(100));
      input.write("3");
    }
    input.write("4");
  });
  EXPECT_EQ(next_key(), '1');
  EXPECT_EQ(next_key(), '2');
  EXPECT_EQ(next_key(), '3');  // the limit passed while the threes came
  typist.join();
  int code = next_key();
  while (code == '3') code = next_key();
  EXPECT_EQ(code, '4');
}

// Keys typed while the program is busy are taken in at its waits: fifteen are kept, the rest
// counted as dropped (the console beeps for them), and an ESC typed behind them comes first.
// Read while the program waits for a key, they come in order.
TEST_F(TerminalKeysTest, TypedAheadKeysAreHeldAsThePcsBufferHeldThem) {
  Pipe input;
  TerminalKeys keys(input.reader(), KeyDecoder(), /*escape_timeout_ms=*/0);
  input.write(std::string(18, '1') + "\x1b[A");
  EXPECT_EQ(keys.take_typed_ahead(), 4);
  EXPECT_EQ(keys.take_typed_ahead(), 0);
  input.write("2\x1b");
  EXPECT_EQ(keys.take_typed_ahead(), 1);  // the 2; the lone ESC goes ahead of the ones
  bool blocked = false;
  EXPECT_EQ(read_keys(keys, 1, blocked), (std::vector<int>{27}));
  input.write("3\x1b");
  EXPECT_EQ(read_keys(keys, 2, blocked), (std::vector<int>{'3', 27}));
}

TEST_F(TerminalKeysTest, EndOfInputGivesEscForever) {
  Pipe input;
  input.write("x\x1b");
  input.close_writer();
  TerminalKeys keys(input.reader(), KeyDecoder());
  bool blocked = false;
  EXPECT_EQ(read_keys(keys, 4, blocked), (std::vector<int>{'x', 27, 27, 27}));
}

TEST_F(TerminalKeysTest, HangUpGivesEsc) {
  TestPty pty;
  ASSERT_TRUE(pty.ok());
  // Raw enough for the test: canonical mode would hold the "k" until a newline.
  termios raw{};
  ASSERT_EQ(tcgetattr(pty.terminal, &raw), 0);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  ASSERT_EQ(tcsetattr(pty.terminal, TCSANOW, &raw), 0);
  ASSERT_EQ(write(pty.master, "k", 1), 1);
  TerminalKeys keys(pty.terminal, KeyDecoder());
  bool blocked = false;
  EXPECT_EQ(keys.read_key(blocked), 'k');
  close(pty.master);
  pty.master = -1;
  EXPECT_EQ(read_keys(keys, 2, blocked), (std::vector<int>{27, 27}));
}

TEST_F(StreamKeysTest, EveryByteIsAKeyAsItIsThenEscForever) {
  Pipe input;
  input.write(std::string("5\x1b[A\r\0\xff", 7));
  input.close_writer();
  StreamKeys keys(input.reader());
  bool blocked = true;
  EXPECT_EQ(read_keys(keys, 9, blocked),
            (std::vector<int>{'5', 27, '[', 'A', 13, 0, 0xFF, 27, 27}));
  EXPECT_FALSE(blocked);
}

TEST_F(StreamKeysTest, AReadThatWaitsForThePipeCountsAsBlocked) {
  // With keys from a pipe and a sound device the line must catch up after such a wait, or the
  // next tones would all be stamped in the past.
  Pipe input;
  StreamKeys keys(input.reader());
  std::thread writer([&input] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    input.write("7");
  });
  bool blocked = false;
  EXPECT_EQ(keys.read_key(blocked), '7');
  writer.join();
  EXPECT_TRUE(blocked);
}

using InterruptedKeysTest = SignalTest;

TEST_F(InterruptedKeysTest, TerminalWaitEndsAtASignalAndKeepsAKeyBegunBeforeIt) {
  Pipe input;
  TerminalKeys keys(input.reader(), KeyDecoder(), /*escape_timeout_ms=*/20'000);
  bool blocked = false;
  raise(SIGWINCH);
  EXPECT_EQ(keys.read_key(blocked), KeySource::kInterrupted);

  // The rest of a cursor key comes after the signal.
  input.write("x\x1b[");
  EXPECT_EQ(keys.read_key(blocked), 'x');
  raise(SIGTERM);
  EXPECT_EQ(keys.read_key(blocked), KeySource::kInterrupted);
  input.write("A");
  EXPECT_EQ(read_keys(keys, 2, blocked), (std::vector<int>{0, 0x48}));
}

TEST_F(InterruptedKeysTest, StreamWaitEndsAtASignalAndReadsOnAfterIt) {
  Pipe input;
  StreamKeys keys(input.reader());
  bool blocked = true;
  raise(SIGINT);
  EXPECT_EQ(keys.read_key(blocked), KeySource::kInterrupted);
  EXPECT_FALSE(blocked);
  input.write("7");
  input.close_writer();
  EXPECT_EQ(read_keys(keys, 2, blocked), (std::vector<int>{'7', 27}));
}

}  // namespace
}  // namespace taston
