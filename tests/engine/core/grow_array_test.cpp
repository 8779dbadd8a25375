/*
 * Covers GROWARRAY, whose Count says how many elements are in use and whose Capacity says how many
 * the storage holds. At enlarges both on demand, removing lowers the count, and storage is given
 * back only by Compact, by a remove that asks for it, or by Assign. New storage is set to the fill
 * value, while slots used before keep what they held.
 */
#include "engine/core/grow_array.h"

#include "foundation/errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

GROWARRAY<int32_t> Filled(std::vector<int32_t> values) {
  GROWARRAY<int32_t> a;
  a.Append(values.data(), static_cast<int32_t>(values.size()));
  return a;
}

std::vector<int32_t> Contents(GROWARRAY<int32_t>& a) {
  return std::vector<int32_t>(a.Data(), a.Data() + a.Count());
}

TEST(GrowArray, AtGrowsInWholeStepsAndNegativeIndexReachesTheFill) {
  GROWARRAY<int32_t> a;
  EXPECT_EQ(a.Step(), 16);
  EXPECT_EQ(*a.At(0), 0);
  EXPECT_EQ(a.Capacity(), 16);
  EXPECT_EQ(a.Count(), 1);
  *a.At(20) = 7;
  // Index 20 needs 21 slots. Rounded up to whole steps of 16 that is 32, which comes on top of the
  // 16 already there.
  EXPECT_EQ(a.Capacity(), 48);
  EXPECT_EQ(a.Count(), 21);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(*a.At(i), 0) << i;

  int32_t* fill = a.At(-1);
  EXPECT_EQ(fill, &a.Fill());
  EXPECT_EQ(a.Count(), 21);
  EXPECT_EQ(a.Capacity(), 48);
}

TEST(GrowArray, NewSlotsTakeTheFillInEveryUnit) {
  GROWARRAY16 kerning(3, 1);
  // An element is three 16-bit units. The steps in these tests match what 64 bytes hold: 16
  // elements of 4 bytes, 10 of 6, and never fewer than 4 unless growth is one by one.
  EXPECT_EQ(kerning.ElementBytes(), 6);
  EXPECT_EQ(kerning.Step(), 10);
  // The fill has to be set before the first At, since slots take it when storage is made.
  kerning.SetFill(-1);
  int16_t* row = kerning.At(12);
  EXPECT_EQ(kerning.Capacity(), 20);
  EXPECT_EQ(row[0], -1);
  EXPECT_EQ(row[2], -1);
  EXPECT_EQ(kerning.At(19)[1], -1);

  GROWARRAY<int32_t> oneByOne(1, 0);
  EXPECT_EQ(oneByOne.Step(), 1);
  GROWARRAY<uint8_t> wide(100, 1);
  EXPECT_EQ(wide.Step(), 4);
}

TEST(GrowArray, RemoveMovesDownAndCutsAtTheIndex) {
  struct Case {
    int32_t index, n;
    std::vector<int32_t> after;
  };
  // A count that runs past the end is cut to what is there; an index of -1 or one equal to the
  // count, and a count of 0, change nothing.
  const Case cases[] = {{1, 2, {10, 13, 14}},
                        {2, 10, {10, 11}},
                        {0, 5, {}},
                        {4, 1, {10, 11, 12, 13}},
                        {5, 1, {10, 11, 12, 13, 14}},
                        {-1, 1, {10, 11, 12, 13, 14}},
                        {1, 0, {10, 11, 12, 13, 14}}};
  for (const auto& c : cases) {
    auto a = Filled({10, 11, 12, 13, 14});
    a.RemoveRange(c.index, c.n, 0);
    EXPECT_EQ(Contents(a), c.after) << c.index << "," << c.n;
  }
}

TEST(GrowArray, SlotsLeftBehindKeepTheirOldValues) {
  auto a = Filled({10, 11, 12, 13, 14});
  a.Remove(2, 3, 0);
  // At(4) raises the count to 5 again over storage that was never cleared, so the old values show
  // instead of the fill.
  EXPECT_EQ(*a.At(4), 14);
  EXPECT_EQ(*a.At(3), 13);
  EXPECT_EQ(a.Count(), 5);
}

TEST(GrowArray, CompactTrimsOnlyWhenMoreThanAStepIsSpare) {
  GROWARRAY<int32_t> a;
  a.At(63);
  a.RemoveRange(17, 100, 0);
  ASSERT_EQ(a.Capacity(), 64);
  // Of 64 slots 17 are used, so 47 are spare and the array shrinks to 32, the next whole step.
  // Then only 15 are spare, less than a step, and the second call does nothing. With 0 it trims to
  // exactly 17.
  a.Compact(1);
  EXPECT_EQ(a.Capacity(), 32);
  a.Compact(1);
  EXPECT_EQ(a.Capacity(), 32);
  a.Compact(0);
  EXPECT_EQ(a.Capacity(), 17);
  a.RemoveRange(0, 17, 1);
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_EQ(a.Data(), nullptr);
}

TEST(GrowArray, InsertStoreAndAddToRange) {
  auto a = Filled({1, 2, 3});
  const int32_t two[] = {8, 9};
  EXPECT_EQ(a.Insert(two, 1, 2), 5);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{1, 8, 9, 2, 3}));
  // An index beyond the end appends, and the result is the new count.
  EXPECT_EQ(a.Insert(two, 99, 2), 7);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{1, 8, 9, 2, 3, 8, 9}));
  a.Store(two, 0, 2);
  // Adds 100 from index 5 on, stopping at the last element although 99 is given.
  a.AddToRange(100, 5, 99);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{8, 9, 9, 2, 3, 108, 109}));
  a.Store(two, a.Capacity() - 1, 2);  // would run past the storage: ignored
  EXPECT_EQ(a.Count(), 7);
}

TEST(GrowArray, AssignTakesTheElementsButKeepsItsOwnStep) {
  GROWARRAY<int32_t> slow(1, 0);
  auto big = Filled(std::vector<int32_t>(40, 5));
  slow.Assign(big);
  EXPECT_EQ(slow.Step(), 1);
  EXPECT_EQ(slow.Count(), 40);
  EXPECT_EQ(slow.Capacity(), 40);

  auto small = Filled({1, 2});
  big.Assign(small);
  EXPECT_EQ(Contents(big), (std::vector<int32_t>{1, 2}));
  // Storage is sized anew for two elements, one step of 16, instead of keeping the room for 40.
  EXPECT_EQ(big.Capacity(), 16);
  GROWARRAY<int32_t> empty;
  big.Assign(empty);
  EXPECT_EQ(big.Capacity(), 0);
}

TEST(GrowArray, RunningOutOfMemoryThrows2005AndKeepsTheData) {
  auto a = Filled({1, 2, 3});
  try {
    // The largest index would need one slot more than an int32_t can count, so the request must be
    // refused before that sum wraps round.
    a.At(std::numeric_limits<int32_t>::max());
    FAIL() << "no exception";
  } catch (const EngineException& e) {
    EXPECT_EQ(e.Code(), 2005);
  }
  EXPECT_THROW(a.Reserve(std::numeric_limits<int32_t>::max() / 2), EngineException);
  // Both failures must leave the old storage in place, so it may not be given up before the new
  // block is there.
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{1, 2, 3}));
}

}  // namespace
