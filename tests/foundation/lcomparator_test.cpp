/*
 * Pins down how items are ordered: LComparator goes by unsigned bytes and then by length,
 * LLongComparator by the value of an int32_t. It also checks that clones keep their type and that
 * the shared instances can be deleted and fetched anew.
 */
#include "foundation/lcomparator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

// Reduces a result to -1, 0 or 1, since only its sign matters here: for -8 it computes 0 - 1.
int Sign(int32_t v) { return (v > 0) - (v < 0); }

TEST(LComparator, BytesDecideThenLength) {
  LComparator c;
  EXPECT_LT(c.Compare("ab", "abc", 2, 3), 0);
  EXPECT_GT(c.Compare("b", "abc", 1, 3), 0);
  EXPECT_GT(c.Compare("\xF0", "\x10", 1, 1), 0);  // bytes are unsigned
  EXPECT_TRUE(c.IsEqual("xy", "xy", 2, 2));
  EXPECT_FALSE(c.IsEqual("xy", "xyz", 2, 3));
  // Without key support every item is greater than the key.
  EXPECT_EQ(c.CompareToKey("a", 1, "a"), 1);
  EXPECT_FALSE(c.IsEqualToKey("a", 1, "a"));
}

TEST(LLongComparator, ComparesThreeWayWithoutWrapping) {
  struct Case {
    int32_t a, b;
    int sign;
  };
  // The extremes rule out comparing by 32-bit subtraction: INT32_MIN - 1 would wrap to a positive
  // number and reverse the order.
  const Case cases[] = {
      {-5, 3, -1},         {3, -5, 1},          {7, 7, 0},
      {INT32_MAX, -1, 1},  {-1, INT32_MAX, -1}, {INT32_MIN, 1, -1},
      {INT32_MIN, INT32_MAX, -1}, {INT32_MAX, INT32_MIN, 1}, {INT32_MIN, INT32_MIN, 0},
  };
  LLongComparator c;
  for (const auto& k : cases) {
    EXPECT_EQ(Sign(c.Compare(&k.a, &k.b, 4, 4)), k.sign) << k.a << " vs " << k.b;
    EXPECT_EQ(c.IsEqual(&k.a, &k.b, 4, 4), k.sign == 0);
  }
}

TEST(LComparator, ClonesKeepTheirKind) {
  std::unique_ptr<LComparator> byte(LComparator().Clone());
  std::unique_ptr<LComparator> lng(LLongComparator().Clone());
  int32_t big = INT32_MAX, neg = -1;
  EXPECT_GT(lng->Compare(&big, &neg, 4, 4), 0);
  EXPECT_LT(byte->Compare(&big, &neg, 4, 4), 0);  // stored little-endian: the top bytes 0x7F and 0xFF decide
  EXPECT_NE(dynamic_cast<LLongComparator*>(lng.get()), nullptr);
}

TEST(LComparator, SharedInstancesAreMadeAgainAfterDeletion) {
  LComparator* bytes = GetDefaultComparator();
  EXPECT_EQ(GetDefaultComparator(), bytes);
  LComparator* longs = GetDefaultLongComparator();
  EXPECT_NE(dynamic_cast<LLongComparator*>(longs), nullptr);
  delete bytes;
  delete longs;
  // The getter must not return the deleted object. The new pointer is not compared with the old
  // one, because the allocator may reuse the address.
  LComparator* again = GetDefaultComparator();
  LComparator* againLong = GetDefaultLongComparator();
  EXPECT_NE(dynamic_cast<LLongComparator*>(againLong), nullptr);
  EXPECT_EQ(dynamic_cast<LLongComparator*>(again), nullptr);
  EXPECT_EQ(GetDefaultComparator(), again);
}

}  // namespace
