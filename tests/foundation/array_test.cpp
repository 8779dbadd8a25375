/*
 * Tests the growable array template: how capacity follows requests, how items move on insertion
 * and removal, binary search by key, and what is left after a failed allocation. Items are added
 * first and the count, capacity and keys compared afterwards. Searching relies on the items
 * standing in ascending key order.
 */
#include "foundation/array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Item {
  int32_t key;
  int32_t value;
};

std::vector<int32_t> Keys(const ARRAY<Item>& a) {
  std::vector<int32_t> keys;
  for (const Item& it : a) keys.push_back(it.key);
  return keys;
}

TEST(Array, GrowsToTheLargerOfRequestAndStep) {
  ARRAY<int32_t> a(0, 10);
  EXPECT_EQ(a.Capacity(), 0);
  struct Step {
    int32_t request, capacity;
  };
  // One past the capacity takes a whole step; a request beyond the step is taken as it is;
  // a request within the capacity changes nothing.
  for (Step s : {Step{1, 10}, Step{5, 10}, Step{11, 20}, Step{45, 45}, Step{46, 55}, Step{3, 55}}) {
    a.Grow(s.request);
    EXPECT_EQ(a.Capacity(), s.capacity) << "request " << s.request;
  }
  EXPECT_EQ(a.Count(), 0);

  ARRAY<int32_t> b(7, 3);  // construction grows to the initial capacity
  EXPECT_EQ(b.Capacity(), 7);
  for (int32_t i = 0; i < 8; ++i) b.Append(i);
  EXPECT_EQ(b.Capacity(), 10);
  EXPECT_EQ(b[7], 7);
}

TEST(Array, AppendInsertAndRemoveKeepItemsInPlace) {
  ARRAY<Item> a(0, 2);
  a.Append(Item{10, 1});
  a.Append(nullptr).key = 30;  // an absent item gives a zeroed slot
  EXPECT_EQ(a[1].value, 0);
  const Item two[] = {{20, 2}, {25, 3}};
  a.InsertAt(1, 2, two);
  a.InsertAt(99, 1);  // index clamps to the end
  EXPECT_EQ(Keys(a), (std::vector<int32_t>{10, 20, 25, 30, 0}));
  a.RemoveAt(1, 2);
  EXPECT_EQ(Keys(a), (std::vector<int32_t>{10, 30, 0}));
  // A count past the end removes just what is there, and a negative index removes nothing.
  a.RemoveAt(2, 50);
  a.RemoveAt(-1);
  EXPECT_EQ(Keys(a), (std::vector<int32_t>{10, 30}));
  a.Free();
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_EQ(a.Items(), nullptr);
}

TEST(Array, FindGivesTheIndexOrTheInsertionPoint) {
  ARRAY<Item> a;
  int32_t index = -1;
  EXPECT_FALSE(a.Find(5, index));
  EXPECT_EQ(index, 0);
  // The keys lie so far apart that comparing them by a 32-bit subtraction would overflow, for
  // example 2000000000 - INT32_MIN.
  for (int32_t k : {-7, -2, 4, 9, 2000000000}) a.Append(Item{k, 0});
  struct Case {
    int32_t key;
    bool found;
    int32_t index;
  };
  const Case cases[] = {{-7, true, 0}, {4, true, 2},  {2000000000, true, 4}, {-8, false, 0},
                        {0, false, 2}, {5, false, 3}, {INT32_MAX, false, 5}, {INT32_MIN, false, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(a.Find(c.key, index), c.found) << c.key;
    EXPECT_EQ(index, c.index) << c.key;
  }
  // A sub-range search only sees its own items.
  EXPECT_FALSE(a.Find(-7, 1, 4, index));
  EXPECT_EQ(index, 1);

  ARRAY<int32_t> numbers;
  for (int32_t k : {1, 3, 5}) numbers.Append(k);
  EXPECT_TRUE(numbers.Find(3, index));
  EXPECT_EQ(index, 1);
}

TEST(Array, RunningOutOfMemoryThrows2005AndLeavesTheArray) {
  ARRAY<int64_t> a(0, 4);
  a.Append(int64_t{42});
  try {
    a.Grow(INT32_MAX);
    FAIL() << "no exception";
  } catch (const EngineException& e) {
    EXPECT_EQ(e.Code(), 2005);
  }
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(a.Capacity(), 4);
  EXPECT_EQ(a[0], 42);
  // One item plus INT32_MAX does not fit the 32-bit count, and this has to throw as well.
  EXPECT_THROW(a.InsertAt(0, INT32_MAX), EngineException);
  EXPECT_EQ(a.Count(), 1);
}

}  // namespace
