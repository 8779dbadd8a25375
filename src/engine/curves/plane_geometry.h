// Small plane-geometry helpers of the engine: coordinate range tests, integer vector
// arithmetic, the side test of two directions, byte-run logic on 1-bit image rows, and the
// minimum heap of (key, value) items.
#pragma once

#include "engine/core/points.h"

#include <cstdint>

class BLOCKPOOL;

// |x| or |y| at or above 2^21.
bool IsPointOutOfRange(const IPOINT& p);
inline void AddPoint(IPOINT& p, const IPOINT& other) { p += other; }
inline void CopyPoint(IPOINT& to, const IPOINT& from) { to = from; }
// (a b, a c).
inline IPOINT ScaleVector(int32_t a, int32_t b, int32_t c) { return {a * b, a * c}; }
IPOINT AbsVector(const IPOINT& p);
inline DPOINT ToDoublePoint(const IPOINT& p) { return ToDPoint(p); }
inline int32_t Square(int32_t a) { return a * a; }
// -1, 0 or 1.
inline int32_t SignOf(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
inline int32_t IsOdd(int32_t a) { return a & 1; }
void SwapInts(int32_t& a, int32_t& b);
// (a + b / 2) / b, truncating; 0 when b is 0.
int32_t RoundedDivide(int32_t a, int32_t b);
// x << 16 | (y + 0x8000).
uint32_t PackPointBiased(int32_t x, int32_t y);

// Which side of the direction v the directions w1 and w2 lie on: 0 when on the same side
// or when either barely leaves v (dot below 0.1), else -1 when w1 turns left of v and 1
// otherwise. out1 and out2 receive (v.w, |v x w|), both cross terms 0 when either is below
// 0.0015.
int32_t SideTest(const DPOINT& v, const DPOINT& w1, const DPOINT& w2, DPOINT* out1, DPOINT* out2);

// dst[i] op= src[i] over n bytes.
void AndBytes(uint8_t* dst, const uint8_t* src, int32_t n);
void OrBytes(uint8_t* dst, const uint8_t* src, int32_t n);
void XorBytes(uint8_t* dst, const uint8_t* src, int32_t n);

// Sort comparator over pointer-sized values, given pointers to the two items: -1, 0 or 1.
int ComparePointers(const void* a, const void* b);
// 16, 24, 32, 48, 64, 96, 128 for 0 .. 6; 32 otherwise.
int32_t SizeFromIndex(uint32_t i);

// Allocation hook that takes its bytes from a block pool.
void* PoolAlloc(uint32_t size, BLOCKPOOL* pool);

// Binary minimum heap of (key, value) items kept from index 1. Keys are 64-bit, so that
// point keys of the whole coordinate range order exactly; values are wide enough to carry a
// pointer.
class MINHEAP {
public:
  struct ITEM {
    int64_t key;
    intptr_t value;
  };
  static constexpr int32_t kGrowStep = 1024;
  // The largest count whose items' bytes fit in 32 bits.
  static constexpr int32_t kMaxCount = (1 << 29) - 1;

  MINHEAP() = default;
  ~MINHEAP();
  MINHEAP(const MINHEAP&) = delete;
  MINHEAP& operator=(const MINHEAP&) = delete;

  int32_t Count() const { return count; }
  // The smallest key; throws 10003 when empty.
  int64_t TopKey() const;
  // Removes the item with the smallest key and returns its value; throws 10003 when empty.
  intptr_t Pop();
  // Throws 10001 when memory runs out, 10005 at the largest count.
  void Push(int64_t key, intptr_t value);
  // Room for n more items; the storage grows by at least kGrowStep items, and by half once
  // it is large, so that long queues fill in linear time.
  void Grow(int32_t n);
  // Frees the storage.
  void Clear();
  // Removes every item, keeping the storage.
  void Empty() { count = 0; }

private:
  int32_t count = 0;
  int32_t capacity = 0;
  ITEM* items = nullptr;  // items[1 .. count]
};
