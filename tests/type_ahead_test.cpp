// Keys typed while a sequence plays, in-process on the virtual clock: the PC's keyboard buffer
// holds fifteen of them, drops the rest with a beep, and lets ESC through at once.
#include <gtest/gtest.h>

#include <string>

#include "console/pc_keys.h"
#include "testing/config_file_builder.h"
#include "testing/program_rig.h"
#include "testing/typed_keys.h"

namespace taston {
namespace {

using namespace taston::test;

constexpr std::int64_t kMs = 1000;

// Slot 1 sounds a tone and a 3 s pause (3.2 s), slot 24 (L) one tone (0.2 s).
std::string short_slots() {
  return ConfigFileBuilder().set("TP:", "1\r\n").set("01=", "1P\r\n").set("24=", "2\r\n").build();
}

struct TypeAheadRig {
  TypeAheadRig() : rig({.keys = &typed}) { typed.follow(rig.clock); }
  TypedKeys typed;
  ProgramRig rig;
};

// 1 starts its sequence at once; 39 Ls typed in the next 0.4 s, while it plays: fifteen wait
// and play after it, the other 24 are dropped, a beep each.
TEST(TypeAhead, FifteenKeysWaitTheRestAreDroppedWithABeep) {
  TypeAheadRig t;
  t.typed.type(0, ' ');  // the card screen
  t.typed.type(1000 * kMs, '1');
  for (int i = 1; i < 40; ++i) t.typed.type((1000 + 10 * i) * kMs, 'L');
  ASSERT_EQ(t.rig.run(short_slots()), 0);
  EXPECT_EQ(t.rig.tones_played(), 1 + 15);
  EXPECT_EQ(t.typed.dropped_in_all(), 24);
  EXPECT_EQ(t.rig.screen.take_bells(), 24);
}

// All forty at once while the prompt waits (a paste): fifteen are taken, as the PC's buffer
// would.
TEST(TypeAhead, KeysThatComeTogetherAreHeldAsFifteen) {
  TypeAheadRig t;
  t.typed.type(0, ' ');
  for (int i = 0; i < 40; ++i) t.typed.type(1000 * kMs, 'L');
  ASSERT_EQ(t.rig.run(short_slots()), 0);
  EXPECT_EQ(t.rig.tones_played(), 15);
  EXPECT_EQ(t.rig.screen.take_bells(), 25);
}

// ESC typed behind waiting keys is seen at once: the run ends after the sequence that plays, the
// keys before it and after it unplayed.
TEST(TypeAhead, EscEndsTheRunAfterTheSequenceThatPlays) {
  TypeAheadRig t;
  t.typed.type(0, ' ');
  t.typed.type(1000 * kMs, '1');
  for (int i = 1; i <= 5; ++i) t.typed.type((1000 + 10 * i) * kMs, 'L');
  t.typed.type(1100 * kMs, kEscKey);
  t.typed.type(1110 * kMs, 'L');
  ASSERT_EQ(t.rig.run(short_slots()), 0);
  EXPECT_EQ(t.rig.tones_played(), 1);
  // Ended when the sequence did, not a sequence later.
  EXPECT_LT(t.rig.clock.now_us(), (1000 + 3200 + 200) * kMs);
}

}  // namespace
}  // namespace taston
