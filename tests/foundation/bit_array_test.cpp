/*
 * Tests the bit array first at chosen edges and then with a long random sequence mirrored in a
 * vector<bool>. The edges are those of the array and of its 32-bit words, hence sizes such as 40
 * that end inside a word. In the random test each step either changes both sides the same way or
 * compares the answers of the queries, and afterwards the whole contents must agree.
 */
#include "foundation/bit_array.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::vector<bool> Bits(const CBitArray& a) {
  std::vector<bool> v;
  for (int32_t i = 0; i < a.GetCount(); ++i) v.push_back(a.GetBit(i));
  return v;
}

}  // namespace

TEST(CBitArray, RangesSearchesAndCountsAtTheEdges) {
  CBitArray none(0);
  EXPECT_EQ(none.FirstSet(), -1);
  EXPECT_EQ(none.CountBits(true), 0);
  EXPECT_TRUE(none.IsEmpty());

  CBitArray a(40);
  a.SetRange(35, 35);  // from = to: that one bit
  EXPECT_EQ(a.CountBits(true, 33), 0);
  EXPECT_TRUE(a.IsEmpty(33));
  EXPECT_FALSE(a.IsEmpty());
  EXPECT_EQ(a.CountBits(true), 1);
  EXPECT_EQ(a.CountBits(false), 39);
  // The end is exclusive: bits 0 to 35 are 36 bits, of which only bit 35 is set.
  EXPECT_EQ(a.CountBits(false, 36), 35);

  struct Case { int32_t from, to; std::vector<int32_t> set; };
  // Ends may come in either order and are clamped to the array. A range wholly outside sets
  // nothing, but -3 to 0 clamps to 0 and 0, which counts as that one bit.
  const Case cases[] = {
      {-5, 3, {0, 1, 2}}, {3, -5, {0, 1, 2}}, {50, 60, {}}, {-5, -1, {}},
      {30, 70, {}},  // filled below: 30..39
      {31, 33, {31, 32}}, {-3, 0, {0}},
  };
  for (const auto& c : cases) {
    CBitArray b(40);
    b.SetRange(c.from, c.to);
    std::vector<int32_t> expect = c.set;
    if (c.from == 30) for (int32_t i = 30; i < 40; ++i) expect.push_back(i);
    std::vector<int32_t> got;
    // Starting from -1 makes bit 0 the first candidate, and -1 as a result ends the walk.
    for (int32_t i = b.FindNextSet(-1); i >= 0; i = b.FindNextSet(i)) got.push_back(i);
    EXPECT_EQ(got, expect) << c.from << ".." << c.to;
  }

  CBitArray c(40);
  c.SetRange(0, 40);
  EXPECT_EQ(c.FindNextSet(39), -1);
  EXPECT_EQ(c.FindPreviousSet(0), -1);
  EXPECT_EQ(c.FindPreviousSet(40), 39);
  EXPECT_EQ(c.LastSet(), 39);
  // Forty bits leave 24 unused ones in the second word. They must not come up as set when the size
  // grows to 64.
  c.ClearRange(10, 40, true);
  EXPECT_EQ(c.LastSet(), 9);
  EXPECT_EQ(c.CountBits(true), 10);
  c.SetSize(64);  // bits cleared to the word's end stay clear when it grows
  EXPECT_EQ(c.CountBits(true), 10);
}

TEST(CBitArray, InsertRemoveAndRawWords) {
  CBitArray a(10);
  EXPECT_EQ(a.InsertBits(0, 3, true), 3);
  EXPECT_EQ(a.GetCount(), 13);
  EXPECT_EQ(a.CountBits(true), 3);
  EXPECT_EQ(a.FirstSet(), 0);
  EXPECT_EQ(a.LastSet(), 2);

  CBitArray b(10);
  b.SetRange(9, 9);
  b.RemoveBits(8, 5);  // shrinks by 5 even though only 2 bits follow
  EXPECT_EQ(b.GetCount(), 5);
  EXPECT_TRUE(b.IsEmpty());

  CBitArray c(40);
  // Bytes fill the words lowest first, so 0x80 in the fourth byte is bit 31. The last two bytes
  // cover bits 32 to 47, and those from 40 on are dropped.
  const uint8_t raw[] = {0x01, 0x00, 0x00, 0x80, 0xff, 0xff};
  c.SetBits(raw, sizeof raw);
  EXPECT_EQ(c.FirstSet(), 0);
  EXPECT_TRUE(c.GetBit(31));
  EXPECT_EQ(c.CountBits(true), 2 + 8);  // bits 32..39 of the second word
  CBitArray d(c);
  EXPECT_EQ(d.CountDifferences(c), 0);
  d.ClearAll();
  EXPECT_EQ(d.CountDifferences(c), 10);
  EXPECT_EQ(d.FirstSet(), -1);
}

// Random operation sequences against a vector<bool>.
TEST(CBitArray, AgreesWithAModel) {
  std::mt19937 rng(4);
  CBitArray a(0);
  std::vector<bool> m;
  for (int step = 0; step < 4000; ++step) {
    int n = static_cast<int>(m.size());
    // Gives -10 to hi + 9, so positions before the start and past the end turn up often, even in
    // an empty array.
    auto pick = [&](int hi) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(hi + 20)) - 10; };
    int32_t x = pick(n), y = pick(n);
    switch (rng() % 7) {
      case 0:
      case 1: {
        bool set = rng() % 2;
        if (set) a.SetRange(x, y);
        else a.ClearRange(x, y);
        if ((x < 0 && y < 0) || std::min(x, y) >= n) break;
        int32_t lo = std::max(std::min(x, y), 0), hi = std::min(std::max(x, y), n);
        // Equal ends mean one bit, also when only the clamping made them equal.
        if (lo == hi) hi = lo + 1;
        for (int32_t i = lo; i < hi; ++i) m[static_cast<size_t>(i)] = set;
        break;
      }
      case 2: {
        int32_t len = static_cast<int32_t>(rng() % 80);
        bool v = rng() % 2;
        a.InsertBits(x, len, v);
        // Insertion clamps a position outside the array, whereas removal below ignores one.
        int32_t at = std::clamp(x, 0, n);
        m.insert(m.begin() + at, static_cast<size_t>(len), v);
        break;
      }
      case 3: {
        int32_t len = static_cast<int32_t>(rng() % 80);
        a.RemoveBits(x, len);
        if (x < 0 || x >= n || len <= 0) break;
        m.erase(m.begin() + x, m.begin() + std::min(n, x + len));
        // The size shrinks by the full len even when fewer bits follow x. With n = 10, x = 8 and
        // len = 5, erasing leaves 8 bits and this cuts them to 5.
        m.resize(static_cast<size_t>(std::max(n - len, 0)));
        break;
      }
      case 4: {
        int32_t size = std::max(0, n + pick(100) - 30);
        a.SetSize(size, true);
        m.resize(static_cast<size_t>(size), false);
        break;
      }
      default: {
        int32_t end = rng() % 4 == 0 ? CBitArray::kAll : x;
        int32_t e = end == CBitArray::kAll || end >= n ? n : end;
        int32_t set = e <= 0 ? 0 : static_cast<int32_t>(std::count(m.begin(), m.begin() + e, true));
        ASSERT_EQ(a.CountBits(true, end), set) << step;
        ASSERT_EQ(a.CountBits(false, end), e <= 0 ? 0 : e - set) << step;
        ASSERT_EQ(a.IsEmpty(end), set == 0) << step;
        int32_t next = -1;
        for (int32_t i = std::max(x + 1, 0); i < n; ++i)
          if (m[static_cast<size_t>(i)]) { next = i; break; }
        // A start of -1 searches from bit 0, but anything lower finds nothing, even if bits are
        // set.
        ASSERT_EQ(a.FindNextSet(x), x + 1 < 0 ? -1 : next) << step;
        int32_t prev = -1;
        for (int32_t i = std::min(y - 1, n - 1); i >= 0; --i)
          if (m[static_cast<size_t>(i)]) { prev = i; break; }
        // Likewise y = n searches from the last bit, while a y beyond n finds nothing.
        ASSERT_EQ(a.FindPreviousSet(y), y - 1 >= n ? -1 : prev) << step;
      }
    }
    ASSERT_EQ(Bits(a), m) << step;
    if (step % 50 == 0) {
      auto first = std::find(m.begin(), m.end(), true);
      ASSERT_EQ(a.FirstSet(), first == m.end() ? -1 : static_cast<int32_t>(first - m.begin()));
    }
  }
}
