#include <gtest/gtest.h>

#include <vector>

#include "console/key_source.h"
#include "console/pc_keys.h"

namespace taston {
namespace {

std::vector<int> take_all(KeyboardBuffer& buffer) {
  std::vector<int> codes;
  while (!buffer.empty()) codes.push_back(buffer.take());
  return codes;
}

// Fifteen keys wait; the sixteenth is dropped (the caller beeps), and once one has been taken
// there is room for one more. A key without a character takes one place, its two codes together.
TEST(KeyboardBuffer, HoldsFifteenKeysAndDropsTheRest) {
  KeyboardBuffer buffer;
  for (int i = 0; i < 14; ++i) EXPECT_TRUE(buffer.put('1'));
  EXPECT_TRUE(buffer.put(kExtendedKey));
  EXPECT_TRUE(buffer.put(scan::kUp));
  EXPECT_FALSE(buffer.put('2'));
  EXPECT_FALSE(buffer.put(kExtendedKey));  // dropped with its scan code
  EXPECT_TRUE(buffer.put(scan::kDown));
  EXPECT_EQ(buffer.take(), '1');
  EXPECT_TRUE(buffer.put('3'));
  EXPECT_FALSE(buffer.put('4'));
  std::vector<int> expected(13, '1');
  expected.insert(expected.end(), {kExtendedKey, scan::kUp, '3'});
  EXPECT_EQ(take_all(buffer), expected);
}

// ESC is never dropped. Read in order it comes after the waiting keys; typed ahead it drops them
// and comes next, full buffer or not, a key whose 0 was given out keeping its scan code ahead.
TEST(KeyboardBuffer, EscGoesAheadOfTheKeysTypedAhead) {
  KeyboardBuffer buffer;
  for (int i = 0; i < 20; ++i) buffer.put('5');
  EXPECT_TRUE(buffer.put(kEscKey));
  std::vector<int> in_order(15, '5');
  in_order.push_back(kEscKey);
  EXPECT_EQ(take_all(buffer), in_order);

  for (int i = 0; i < 20; ++i) buffer.put_typed_ahead('5');
  EXPECT_TRUE(buffer.put_typed_ahead(kEscKey));
  EXPECT_TRUE(buffer.put_typed_ahead('6'));
  EXPECT_EQ(take_all(buffer), (std::vector<int>{kEscKey, '6'}));

  buffer.put_typed_ahead(kExtendedKey);
  buffer.put_typed_ahead(scan::kF1);
  buffer.put_typed_ahead('7');
  EXPECT_EQ(buffer.take(), kExtendedKey);
  buffer.put_typed_ahead(kEscKey);
  EXPECT_EQ(take_all(buffer), (std::vector<int>{scan::kF1, kEscKey}));
}

}  // namespace
}  // namespace taston
