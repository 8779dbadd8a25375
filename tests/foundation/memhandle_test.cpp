/*
 * Tests resizable memory handles, the holder classes that own handles and blocks, and the byte
 * comparisons. The growth cases fix the exact capacity after each resize, because later resizes
 * depend on the slack left by earlier ones. An allocation limit makes larger requests fail on
 * purpose, and the fixture lifts it after each of its tests. The ownership tests pass handles
 * between holders and raw pointers, where a wrong owner would leak a block or free it twice.
 */
#include "foundation/memhandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Restores normal allocation after tests that make blocks fail.
class MemHandleTest : public ::testing::Test {
protected:
  // Runs even when an ASSERT leaves a test early, so the limit cannot leak into the next one.
  void TearDown() override { SetBlockAllocationLimitForTesting(SIZE_MAX); }
};

struct Step {
  uint32_t newSize;
  uint32_t capacity;
};
struct GrowthCase {
  const char* name;
  uint32_t initial;
  std::vector<Step> steps;
};

TEST_F(MemHandleTest, GrowthFollowsTheExactRule) {
  // The steps of a case run on one handle. A full handle of up to 8192 bytes grows exactly;
  // otherwise a quarter of the new size is added, within 4096 and 1048576. For 9001 the quarter is
  // 2250, raised to 4096, giving 13097. For 20001 it is 5000, giving 25001. For 8000000 it would
  // be 2000000, so the upper bound applies.
  const GrowthCase cases[] = {
      {"small full handles grow exactly", 100, {{5000, 5000}, {8000, 8000}, {9000, 9000}, {9001, 13097}}},
      {"slack left by a shrink adds a quarter, at least 4 KB", 100, {{50, 100}, {200, 200 + 4096}}},
      {"large handles get a quarter, at most 1 MB", 20000, {{4000000, 5000000}, {8000000, 8000000 + 1048576}}},
      {"growth within the capacity keeps it", 20000, {{20001, 20001 + 5000}, {25001, 25001}, {10, 25001}}},
      {"exactly 8192 full still grows exactly", 8192, {{8193, 8193}}},
      {"empty handle", 0, {{1, 1}, {0, 1}, {2, 2 + 4096}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemHandle* h = NewMemHandle(c.initial);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->capacity, c.initial);
    for (const auto& s : c.steps) {
      ResizeMemHandle(h, s.newSize);
      EXPECT_EQ(h->size, s.newSize);
      EXPECT_EQ(h->capacity, s.capacity) << "after resizing to " << s.newSize;
    }
    DisposeMemHandle(h);
  }
}

TEST_F(MemHandleTest, NewHandlesAndResizeKeepTheBytes) {
  MemHandle* h = NewMemHandleClear(64);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->tag, kMemHandleTag);
  EXPECT_EQ(h->flags, 0);
  EXPECT_EQ(std::vector<uint8_t>(h->data, h->data + 64), std::vector<uint8_t>(64, 0));
  for (int i = 0; i < 64; ++i) h->data[i] = static_cast<uint8_t>(i);

  ResizeMemHandle(h, 10);  // shrinking moves nothing
  uint8_t* before = h->data;
  EXPECT_EQ(h->capacity, 64u);
  ResizeMemHandle(h, 64);  // back up to the old capacity: no reallocation
  EXPECT_EQ(h->data, before);
  ResizeMemHandle(h, 100000);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(h->data[i], i);
  ResizeMemHandle(h, 0);
  EXPECT_EQ(h->size, 0u);
  DisposeMemHandle(h);

  ResizeMemHandle(nullptr, 100);  // ignored
  DisposeMemHandle(nullptr);
}

TEST_F(MemHandleTest, FailedGrowthThrowsAndLeavesTheHandleAlone) {
  MemHandle* h = NewMemHandle(100);
  std::memset(h->data, 0xAB, 100);
  uint8_t* data = h->data;
  // Set after the handle exists, so that only the growth to 5000 fails.
  SetBlockAllocationLimitForTesting(1000);
  try {
    ResizeMemHandle(h, 5000);
    FAIL() << "no exception";
  } catch (const LException& e) {
    EXPECT_EQ(e.Code(), ErrCode::kOutOfMemory);
  }
  EXPECT_EQ(h->data, data);
  EXPECT_EQ(h->size, 100u);
  EXPECT_EQ(h->capacity, 100u);
  EXPECT_EQ(h->data[99], 0xAB);
  ResizeMemHandle(h, 0);  // never fails
  DisposeMemHandle(h);

  // Creation does not throw: a failed block gives a handle that claims no bytes.
  MemHandle* empty = NewMemHandle(5000);
  // The handle itself exists although its block does not, so callers must look at the data or the
  // size and not just at the pointer.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->data, nullptr);
  EXPECT_EQ(empty->size, 0u);
  DisposeMemHandle(empty);
  EXPECT_EQ(LHandleHolder(uint32_t{5000}).Get(), nullptr);
  EXPECT_THROW(LTempBuffer(5000), LException);
  // The second argument turns the exception off, leaving a null buffer to check for.
  EXPECT_EQ(LTempBuffer(5000, false).Get(), nullptr);
  EXPECT_THROW(DuplicateBlock("x", 5000), LException);
  EXPECT_THROW(ThrowIfNull(static_cast<void*>(nullptr)), LException);
}

TEST_F(MemHandleTest, DuplicateMakesAnIndependentCopy) {
  // A null argument is an error, while a variable holding a null handle is fine and stays null.
  EXPECT_EQ(DuplicateMemHandle(nullptr), -1);
  MemHandle* none = nullptr;
  EXPECT_EQ(DuplicateMemHandle(&none), 0);
  EXPECT_EQ(none, nullptr);

  MemHandle* original = NewMemHandle(3);
  std::memcpy(original->data, "abc", 3);
  MemHandle* var = original;
  // The variable now points to the copy, so the original has to be kept elsewhere to be disposed.
  EXPECT_EQ(DuplicateMemHandle(&var), 0);
  ASSERT_NE(var, original);
  EXPECT_EQ(var->size, 3u);
  var->data[0] = 'z';
  EXPECT_EQ(original->data[0], 'a');
  DisposeMemHandle(var);
  DisposeMemHandle(original);
}

// Ownership mistakes show up as leaks or double frees under the sanitizers.
TEST_F(MemHandleTest, HolderOwnership) {
  MemHandle* released;
  {
    LHandleHolder holder(uint32_t{10});
    ASSERT_TRUE(holder.Owns());
    released = holder.Release();
    // Release gives up ownership but the holder still remembers the handle.
    EXPECT_EQ(holder.Get(), released);
    EXPECT_FALSE(holder.Owns());
  }
  EXPECT_EQ(released->size, 10u);  // still alive

  LHandleHolder holder(released);
  EXPECT_TRUE(holder.Adopt(released));  // the same handle is kept, not disposed
  EXPECT_EQ(holder.Get()->size, 10u);
  EXPECT_FALSE(holder.Adopt(nullptr));  // disposes it
  EXPECT_EQ(holder.Get(), nullptr);

  MemHandle* src = NewMemHandle(2);
  std::memcpy(src->data, "hi", 2);
  // Passing the address copies the handle; passing the handle itself, as for b below, hands it
  // over. After that b owns src, and the test must not dispose it.
  LHandleHolder a(&src);  // copy
  EXPECT_NE(a.Get(), src);
  LHandleHolder b(src);  // takes it
  LHandleHolder c;
  c = b;
  LHandleHolder& self = c;
  c = self;
  ASSERT_NE(c.Get(), b.Get());
  EXPECT_EQ(std::memcmp(c.Get()->data, "hi", 2), 0);
  LHandleHolder d(c);
  EXPECT_NE(d.Get(), c.Get());
  b.Dispose();
  EXPECT_EQ(b.Get(), nullptr);
  MemHandle* dup = a.Duplicate();
  // AdoptCopy keeps its own duplicate, so dup still belongs to the test.
  EXPECT_TRUE(a.AdoptCopy(dup));
  DisposeMemHandle(dup);
}

TEST_F(MemHandleTest, TempBufferOwnership) {
  // The arguments are the size, whether to throw on failure, and whether to clear the bytes.
  LTempBuffer cleared(16, true, true);
  EXPECT_EQ(cleared.Size(), 16u);
  EXPECT_EQ(cleared.Bytes()[15], 0);
  std::memcpy(cleared.Get(), "0123456789abcdef", 16);
  LTempBuffer copy(cleared);
  EXPECT_NE(copy.Get(), cleared.Get());
  EXPECT_EQ(std::memcmp(copy.Get(), "0123456789abcdef", 16), 0);
  LTempBuffer& self = copy;
  copy = self;
  LTempBuffer assigned;
  assigned = cleared;
  EXPECT_EQ(assigned.Size(), 16u);

  void* block = cleared.Release();
  // Two objects share this block, but only owner frees it; borrowed was told not to.
  LTempBuffer borrowed(block, false);
  EXPECT_FALSE(borrowed.Owns());
  LTempBuffer owner(block);
  EXPECT_TRUE(owner.Adopt(block));  // same block stays
  owner.Dispose();
  EXPECT_EQ(owner.Get(), nullptr);

  LPointerHolder p(copy.Get());
  // The block still belongs to copy, so p must let go of it before both are destroyed.
  EXPECT_EQ(p.Release(), copy.Get());
  EXPECT_FALSE(p.Owns());
}

TEST(CompareBytes, ThreeWayByUnsignedBytesThenLength) {
  struct Case {
    const char* a;
    uint32_t sizeA;
    const char* b;
    uint32_t sizeB;
    int sign;
  };
  const Case cases[] = {
      {"abc", 3, "abcd", 4, -1}, {"abcd", 4, "abc", 3, 1}, {"abc", 3, "abc", 3, 0},
      {"\xF0", 1, "\x10", 1, 1},  {"b", 1, "abc", 3, 1},    {"ab", 2, "abc", 3, -1},
      {"", 0, "", 0, 0},          {"\x80x", 2, "\x7Fz", 2, 1},
  };
  for (const auto& c : cases) {
    int32_t r = CompareBytes(c.a, c.b, c.sizeA, c.sizeB);
    // Reduces the result to its sign, as the size of the difference is not fixed by this table.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(CompareBytes("abc", "abcd", 3, 4), -1);
  // The result is the difference of the unsigned bytes: 0xF0 - 0x10 = 0xE0.
  EXPECT_EQ(CompareBytesFixed("\xF0", "\x10", 1), 0xE0);
  // Subtracting these lengths in 32 signed bits would give -2 and reverse the order.
  EXPECT_GT(CompareBytes("a", "a", 0xFFFFFFFFu, 1), 0);  // sizes far apart stay ordered
  EXPECT_EQ(BytesEqual("abcx", "abcy", 3), 1);
  EXPECT_EQ(BytesEqual("abcx", "abcy", 4), 0);
}

}  // namespace
