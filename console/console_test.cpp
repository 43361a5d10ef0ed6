#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

#include "console/pc_colours.h"
#include "process/stop_request.h"
#include "testing/console_rig.h"
#include "testing/signal_test.h"
#include "testing/virtual_clock.h"
#include "time/sample_time.h"

namespace taston {
namespace {
using namespace taston::test;

class CountingDisplay final : public Display {
 public:
  void present(Screen& screen) override {
    ++presents;
    bells += screen.take_bells();
  }
  void terminal_resized() override { ++resizes; }
  int columns() const override { return terminal_columns; }
  int terminal_columns = 0;
  int presents = 0;
  int bells = 0;
  int resizes = 0;
};

// A key read that a signal wakes first: the signal comes, the read gives no key; the next read
// gives the key.
class SignalledKeys final : public KeySource {
 public:
  SignalledKeys(int signal_number, int key) : signal_number_(signal_number), key_(key) {}
  int read_key(bool& blocked) override {
    blocked = true;
    if (signalled_) return key_;
    signalled_ = true;
    raise(signal_number_);
    return kInterrupted;
  }

 private:
  int signal_number_;
  int key_;
  bool signalled_ = false;
};

// Hands out keys as if the user typed each one after waiting `wait_us` on the clock.
class SlowTypist final : public KeySource {
 public:
  SlowTypist(VirtualClock& clock, std::int64_t wait_us) : clock_(clock), wait_us_(wait_us) {}
  int read_key(bool& blocked) override {
    clock_.advance_us(wait_us_);
    blocked = true;
    return 0x141;  // only the low byte is a key code
  }

 private:
  VirtualClock& clock_;
  std::int64_t wait_us_;
};

TEST(ConsolePrintf, RedirectedOutputKeepsTheProgramsBytesAndSparesTheScreen) {
  ConsoleRig rig;
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  ASSERT_NE(out, nullptr);
  Console console(rig.screen, rig.keys, rig.time, nullptr, out);
  console.printf("ab\n%X%c", 0x1F2A, 0);
  std::fclose(out);
  EXPECT_EQ(std::string(buffer, size), std::string("ab\n1F2A\0", 8));
  std::free(buffer);
  EXPECT_EQ(row_text(rig.screen, 1), "");
  EXPECT_EQ(rig.screen.cursor_col(), 1);
}

// Gives one key, noting how much of a memory stream had been handed on when it was asked.
class KeysThatLookAtOutput final : public KeySource {
 public:
  explicit KeysThatLookAtOutput(const std::size_t& handed_on) : handed_on_(handed_on) {}
  int read_key(bool& blocked) override {
    blocked = true;
    seen = handed_on_;
    return 'x';
  }
  std::size_t seen = 0;

 private:
  const std::size_t& handed_on_;
};

// A pipe's reader (tee, a log being watched) sees the card screen's text while the program waits
// on it for a key, not only once it has ended.
TEST(ConsolePrintf, RedirectedOutputIsHandedOnBeforeAKeyIsWaitedFor) {
  ConsoleRig rig;
  char* buffer = nullptr;
  std::size_t size = 0;  // what the stream has handed on: set by each flush
  std::FILE* out = open_memstream(&buffer, &size);
  ASSERT_NE(out, nullptr);
  KeysThatLookAtOutput keys(size);
  Console console(rig.screen, keys, rig.time, nullptr, out);
  console.printf("Weiter mit einer beliebigen Taste !\n");
  EXPECT_EQ(console.getch(), 'x');
  EXPECT_EQ(keys.seen, 36u);
  std::fclose(out);
  std::free(buffer);
}

TEST(ConsolePrintf, RedirectedOutputInTheLocalesSet) {
  const struct {
    const char* codeset;
    std::string written;
  } kSets[] = {
      {"UTF-8", "\r\nfunktionsfähige 388\n"},
      {"ISO-8859-1", "\r\nfunktionsf\xE4hige 388\n"},
      {"ANSI_X3.4-1968", "\r\nfunktionsfahige 388\n"},
  };
  for (const auto& set : kSets) {
    ConsoleRig rig;
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    const Charset charset(set.codeset);
    Console console(rig.screen, rig.keys, rig.time, nullptr, out, &charset);
    console.printf("\r\nfunktionsf\x84hige %X\n", 0x388);
    std::fclose(out);
    EXPECT_EQ(std::string(buffer, size), set.written) << set.codeset;
    std::free(buffer);
  }
}

TEST(ConsolePrintf, LongTextIsWrittenWhole) {
  ConsoleRig rig;
  std::string long_text(1500, 'q');
  rig.console.cprintf("%s!", long_text.c_str());
  // 1501 bytes from the top-left: 18 full rows, then 61 on the 19th.
  EXPECT_EQ(rig.screen.cursor_row(), 19);
  EXPECT_EQ(rig.screen.cursor_col(), 62);
  EXPECT_EQ(rig.screen.cell(61, 19).ch, '!');
}

TEST(ConsoleCursor, SetCursorTypeZeroHides) {
  ConsoleRig rig;
  rig.console._setcursortype(0);
  EXPECT_FALSE(rig.screen.cursor_visible());
  rig.console._setcursortype(2);
  EXPECT_TRUE(rig.screen.cursor_visible());
}

TEST(ConsoleGetch, BlockedReadCatchesTheTimeLineUpWithTheClock) {
  VirtualClock clock;
  clock.advance_us(5'000);  // the line's origin is not zero on the real clock either
  SlowTypist typist(clock, 2'500'000);
  Screen screen;
  TimeLine time(clock, true);
  Console console(screen, typist, time);
  console.delay(100);
  EXPECT_EQ(console.getch(), 0x41);
  // Caught up, then on to the chip's sample grid.
  EXPECT_EQ(time.now_us(), TimeLine::aligned_to_chip_samples(2'600'000));
  EXPECT_GT(TimeLine::aligned_to_chip_samples(2'600'000), 2'600'000);
}

TEST(ConsoleGetch, EveryKeyReadPutsTheLineOnTheChipsSampleGrid) {
  // From there every whole-millisecond wait ends on the same sample offset as from the line's
  // start, whatever the moment of the key.
  ConsoleRig rig;
  rig.keys.push('a');
  rig.console.delay(7);
  rig.console.getch();
  const std::int64_t key_us = rig.time.now_us();
  EXPECT_GE(key_us, 7'000);
  EXPECT_LE(key_us, 7'000 + 523);
  for (std::int64_t ms = 1; ms <= 20000; ++ms) {
    ASSERT_EQ(sample_at_us(key_us + ms * 1000) - sample_at_us(key_us), sample_at_us(ms * 1000))
        << ms;
  }
}

TEST(ConsoleGetch, ScriptedKeysDoNotMoveTheTimeLine) {
  ConsoleRig rig;
  rig.keys.push('5');
  EXPECT_EQ(rig.console.getch(), '5');
  EXPECT_EQ(rig.console.getch(), 27);  // end of input
  EXPECT_EQ(rig.time.now_us(), 0);
}

TEST(ConsolePresent, DrawsOnlyAfterAChange) {
  ConsoleRig rig;
  CountingDisplay display;
  Console console(rig.screen, rig.keys, rig.time, &display);
  console.delay(1);
  EXPECT_EQ(display.presents, 1);  // the first picture is always drawn
  for (int i = 0; i < 1000; ++i) console.delay(1);
  EXPECT_EQ(display.presents, 1);
  console.textcolor(kRed);  // no visible change
  console.delay(1);
  EXPECT_EQ(display.presents, 1);
  console.cprintf("\a");
  console.getch();
  EXPECT_EQ(display.presents, 2);
  EXPECT_EQ(display.bells, 1);
  EXPECT_EQ(rig.time.now_us(), TimeLine::aligned_to_chip_samples(1002'000));
}

using ConsoleSignalTest = SignalTest;

TEST_F(ConsoleSignalTest, StopDuringADelayEndsItThereAndThrowsOnce) {
  ConsoleRig rig;
  rig.console.delay(10);
  rig.clock.interrupt_at_us(10'000 + 300'000, [] { raise(SIGTERM); });
  try {
    rig.console.delay(1000);
    ADD_FAILURE() << "the delay ran to its end";
  } catch (const StopRequested& stop) {
    EXPECT_EQ(stop.signal_number, SIGTERM);
  }
  EXPECT_EQ(rig.time.now_us(), 310'000);  // what follows is stamped with the moment of the stop
  // Later waits are whole again, so the chip can be keyed off at its pace.
  rig.console.delay(1);
  rig.console.delay(1);
  EXPECT_EQ(rig.time.now_us(), 312'000);
  rig.keys.push('k');
  EXPECT_EQ(rig.console.getch(), 'k');
}

TEST_F(ConsoleSignalTest, StopBeforeAWaitThrowsFromGetchAndDelayOnlyOnce) {
  for (bool from_getch : {true, false}) {
    forget_signals();
    ConsoleRig rig;
    rig.keys.push('1');
    raise(SIGINT);
    try {
      if (from_getch) {
        rig.console.getch();
      } else {
        rig.console.delay(5);
      }
      ADD_FAILURE() << "no stop from " << (from_getch ? "getch" : "delay");
    } catch (const StopRequested& stop) {
      EXPECT_EQ(stop.signal_number, SIGINT);
    }
    EXPECT_EQ(rig.time.now_us(), 0);
    EXPECT_EQ(rig.console.getch(), '1');  // the key was not taken by the stop
    rig.console.delay(5);
    EXPECT_EQ(rig.time.now_us(), 5'000);
  }
}

TEST_F(ConsoleSignalTest, ResizeWhileWaitingForAKeyRedrawsThenWaitsOn) {
  ConsoleRig rig;
  SignalledKeys keys(SIGWINCH, 'q');
  CountingDisplay display;
  Console console(rig.screen, keys, rig.time, &display);
  EXPECT_EQ(console.getch(), 'q');
  EXPECT_EQ(display.resizes, 1);
  EXPECT_EQ(display.presents, 2);  // drawn anew though the screen did not change
}

TEST_F(ConsoleSignalTest, ResizeMakesTheScreenNarrowOrWideByTheNewWidth) {
  ConsoleRig rig;
  CountingDisplay display;
  Console console(rig.screen, rig.keys, rig.time, &display);
  for (int columns : {60, 80, 132, 1}) {
    display.terminal_columns = columns;
    raise(SIGWINCH);
    console.present();
    EXPECT_EQ(rig.screen.columns(), std::min(columns, Screen::kMaxColumns));
  }
  display.terminal_columns = 0;  // a display that does not say leaves the screen as it is
  raise(SIGWINCH);
  console.present();
  EXPECT_EQ(rig.screen.columns(), 1);
}

TEST_F(ConsoleSignalTest, StopWhileWaitingForAKeyThrows) {
  ConsoleRig rig;
  SignalledKeys keys(SIGHUP, 'q');
  Console console(rig.screen, keys, rig.time);
  EXPECT_THROW(console.getch(), StopRequested);
  EXPECT_EQ(console.getch(), 'q');
}

TEST_F(ConsoleSignalTest, ResizeDuringADelayRedrawsAtOnceAndWaitsTheWholeDelay) {
  ConsoleRig rig;
  CountingDisplay display;
  Console console(rig.screen, rig.keys, rig.time, &display);
  int presents_at_resize = -1;
  rig.clock.interrupt_at_us(200'000, [&] {
    presents_at_resize = display.presents;
    raise(SIGWINCH);
  });
  console.delay(1000);
  EXPECT_EQ(presents_at_resize, 1);
  EXPECT_EQ(display.resizes, 1);
  EXPECT_EQ(display.presents, 2);
  EXPECT_EQ(rig.time.now_us(), 1'000'000);
  EXPECT_EQ(rig.clock.now_us(), 1'000'000);
}

}  // namespace
}  // namespace taston
