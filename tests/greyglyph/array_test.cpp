/*
 * Checks the growable row array: how capacity follows the row count, what a bad index does under
 * different flags, and how rows are removed, filled and adopted. Calls that should throw run
 * through ErrorOf, which turns the library's record into its code for comparison. Within a test
 * the order of calls matters, because capacity depends on the counts set before.
 */
#include "greyglyph/gg_array.h"
#include "greyglyph/gg_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gg::ggArray;

int32_t ErrorOf(void (*f)()) {
  try {
    f();
  } catch (const gg::error& e) {
    return e.Code();
  } catch (...) {
    return 1;  // anything but the library's record
  }
  return 0;
}

TEST(GgArray, GrowsAndShrinksInSteps) {
  ggArray<int32_t> a;
  EXPECT_EQ(a.Width(), 1);
  EXPECT_EQ(a.Step(), 16);
  EXPECT_EQ(a.Flags(), 0xDF);
  // Growth gives count + 15 rows here: 17 gives 32 and 40 gives 55. Dropping to 2 leaves 2 + 16 =
  // 18, and the counts 0 and 16 keep that 18 until 19 needs 34, so these steps can't be reordered.
  const struct {
    int32_t count, capacity;
  } steps[] = {{1, 16}, {17, 32}, {40, 55}, {2, 18}, {0, 18}, {16, 18}, {19, 34}};
  for (const auto& s : steps) {
    a.SetCount(s.count);
    EXPECT_EQ(a.Count(), s.count);
    EXPECT_EQ(a.Capacity(), s.capacity) << "after SetCount(" << s.count << ")";
  }
  ggArray<int32_t> keep(1, 16, 0x5F);  // no shrinking
  keep.SetCount(40);
  keep.SetCount(2);
  EXPECT_EQ(keep.Capacity(), 55);
}

TEST(GgArray, BadIndicesThrowTheLibraryRecordOrGiveNull) {
  EXPECT_EQ(ErrorOf([] {
              ggArray<int32_t> a;
              a.SetCount(3);
              a.At(5, 0);
            }),
            -2);
  EXPECT_EQ(ErrorOf([] { ggArray<int32_t>().Last(); }), -2);
  EXPECT_EQ(ErrorOf([] { ggArray<int32_t>(2).At(0, 2); }), -2);
  EXPECT_EQ(ErrorOf([] {
              ggArray<int32_t> a;
              a.SetCount(2);
              a.RemoveAt(2, 1);
            }),
            -2);
  EXPECT_EQ(ErrorOf([] { ggArray<int32_t>().RemoveLast(); }), -2);

  // With these flags a row past the end is created instead of refused: index 5 on three rows makes
  // six. A negative index still gives null.
  ggArray<int32_t> grow(1, 16, 0xFF & ~0x40);
  grow.SetCount(3);
  ASSERT_NE(grow.At(5, 0), nullptr);
  EXPECT_EQ(grow.Count(), 6);
  EXPECT_EQ(grow.At(-1, 0), nullptr);

  ggArray<int32_t> quiet(1, 16, 0x9F);
  EXPECT_EQ(quiet.At(0, 0), nullptr);
  quiet.RemoveAt(0, 1);
  quiet.Row(-1) = 0;
  EXPECT_EQ(&quiet.Row(-1), &quiet.Row(7));  // the one default element
}

TEST(GgArray, RemovesRangesAndMovesOwningRowsAsObjects) {
  ggArray<gg::ggString16> a;
  const int32_t first = a.Append(5);
  EXPECT_EQ(first, 0);
  for (int32_t i = 0; i < 5; ++i) a.At(i)->AssignAnsi(std::string(40, static_cast<char>('a' + i)).c_str());
  // A count that runs past the end is cut to the rows that exist, so only row 0 stays.
  a.RemoveAt(1, 100);
  ASSERT_EQ(a.Count(), 1);
  EXPECT_TRUE(a.Last()->Equals(std::string(40, 'a').c_str()));

  for (int32_t i = 1; i < 40; ++i) a.At(a.Append(1))->AssignAnsi(std::to_string(i).c_str());
  a.RemoveAt(0, 30);  // moves rows down and shrinks storage under them
  ASSERT_EQ(a.Count(), 10);
  EXPECT_EQ(a.Capacity(), 26);
  EXPECT_TRUE(a.Row(0).Equals("30"));
  EXPECT_TRUE(a.Last()->Equals("39"));
}

TEST(GgArray, RowsOfSeveralColumnsFillAndAdopt) {
  ggArray<uint8_t> a(3);
  EXPECT_EQ(a.AppendFilled(7, 2), 0);
  EXPECT_EQ(a.AppendFilled(9, 1), 2);
  EXPECT_EQ(*a.At(1, 2), 7);
  EXPECT_EQ(*a.At(2, 0), 9);
  // Six bytes at width 3 make two rows, and the capacity is exactly 2, with no spare step added.
  a.Adopt({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(a.Count(), 2);
  EXPECT_EQ(a.Capacity(), 2);
  EXPECT_EQ(*a.At(1, 0), 4);
  ggArray<uint8_t> b = std::move(a);
  EXPECT_EQ(*b.Last(), 4);
  b.Destroy();
  EXPECT_EQ(b.Count(), 0);
  EXPECT_EQ(b.Capacity(), 0);
}

}  // namespace
