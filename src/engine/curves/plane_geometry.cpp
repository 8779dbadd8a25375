/*
 * Independent helpers for points, byte rows and pool sizes, followed by a binary min-heap of keyed
 * values. The heap counts its slots from 1, so the children of slot i are 2i and 2i + 1. Push
 * grows the array and lifts the new item, while Pop refills the root from the last slot and lets
 * that item sink.
 */
#include "engine/curves/plane_geometry.h"

#include "engine/core/block_pool.h"
#include "engine/outline/segments.h"
#include "foundation/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

bool IsPointOutOfRange(const IPOINT& p) {
  return p.x >= kSegmentCoordinateLimit || p.x <= -kSegmentCoordinateLimit || p.y >= kSegmentCoordinateLimit ||
         p.y <= -kSegmentCoordinateLimit;
}

IPOINT AbsVector(const IPOINT& p) { return {p.x < 0 ? -p.x : p.x, p.y < 0 ? -p.y : p.y}; }

void SwapInts(int32_t& a, int32_t& b) { std::swap(a, b); }

int32_t RoundedDivide(int32_t a, int32_t b) {
  if (b == 0) return 0;
  // Adding half the divisor rounds positive operands to nearest: 8 / 3 becomes 9 / 3 = 3. The sum
  // is 64-bit so that it cannot overflow.
  return static_cast<int32_t>((int64_t{a} + b / 2) / b);
}

uint32_t PackPointBiased(int32_t x, int32_t y) {
  // The bias maps y from -32768..32767 to 0..65535; outside that range its bits would land on x.
  // (1, -1) packs to 0x00017FFF.
  return (static_cast<uint32_t>(x) << 16) | static_cast<uint32_t>(y + 0x8000);
}

int32_t SideTest(const DPOINT& v, const DPOINT& w1, const DPOINT& w2, DPOINT* out1, DPOINT* out2) {
  const double c1 = v.x * w1.y - v.y * w1.x, c2 = v.x * w2.y - v.y * w2.x;
  // Both vectors lie strictly on one side of v, and the outputs stay unwritten.
  if (c1 * c2 > 0) return 0;
  const double a1 = std::fabs(c1), a2 = std::fabs(c2);
  const bool flat = a1 < 0.0015 || a2 < 0.0015;
  out1->y = flat ? 0 : a1;
  out2->y = flat ? 0 : a2;
  out1->x = v.Dot(w1);
  out2->x = v.Dot(w2);
  if (out1->x < 0.1 || out2->x < 0.1) return 0;
  // For v (1, 0), w1 (1, 1) and w2 (1, -1), the cross products are 1 and -1, both outputs are (1,
  // 1) and the result is -1.
  return c1 > 0 ? -1 : 1;
}

void AndBytes(uint8_t* dst, const uint8_t* src, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] &= src[i];
}
void OrBytes(uint8_t* dst, const uint8_t* src, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] |= src[i];
}
void XorBytes(uint8_t* dst, const uint8_t* src, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] ^= src[i];
}

int ComparePointers(const void* a, const void* b) {
  // A difference cut to an int has the wrong sign for values far apart.
  const uintptr_t x = *static_cast<const uintptr_t*>(a), y = *static_cast<const uintptr_t*>(b);
  return x < y ? -1 : (y < x ? 1 : 0);
}

int32_t SizeFromIndex(uint32_t i) {
  static constexpr int32_t kSizes[] = {16, 24, 32, 48, 64, 96, 128};
  return i < 7 ? kSizes[i] : 32;
}

void* PoolAlloc(uint32_t size, BLOCKPOOL* pool) { return pool->Alloc(size); }

MINHEAP::~MINHEAP() { Clear(); }

void MINHEAP::Clear() {
  std::free(items);
  items = nullptr;
  count = capacity = 0;
}

int64_t MINHEAP::TopKey() const {
  if (count <= 0) throw EngineException(10003, "empty heap");
  return items[1].key;
}

void MINHEAP::Grow(int32_t n) {
  if (int64_t{count} + n <= capacity) return;
  if (int64_t{count} + n > kMaxCount) throw EngineException(10005, "heap at its largest");
  int64_t wanted = capacity + std::max<int64_t>(kGrowStep, capacity / 2);
  if (wanted < int64_t{count} + n) wanted = int64_t{count} + n;
  if (wanted > kMaxCount) wanted = kMaxCount;
  // Slot 0 holds no item.
  void* grown = std::realloc(items, static_cast<size_t>(wanted + 1) * sizeof(ITEM));
  // On failure realloc keeps the old block, and items still points to it, so the heap remains
  // usable.
  if (!grown) throw EngineException(10001, "heap");
  items = static_cast<ITEM*>(grown);
  capacity = static_cast<int32_t>(wanted);
}

void MINHEAP::Push(int64_t key, intptr_t value) {
  // Growing comes first, so an exception leaves count and items as they were.
  Grow(1);
  int32_t i = ++count;
  // Larger parents move down until the new key fits. An equal parent stays where it is.
  while (i > 1 && items[i / 2].key > key) {
    items[i] = items[i / 2];
    i /= 2;
  }
  items[i] = {key, value};
}

intptr_t MINHEAP::Pop() {
  if (count <= 0) throw EngineException(10003, "empty heap");
  const intptr_t top = items[1].value;
  const ITEM moving = items[count--];
  if (count == 0) return top;
  int32_t i = 1;
  for (;;) {
    int32_t child = 2 * i;
    if (child > count) break;
    // The smaller child must rise, or it would end up below a larger sibling. Popping from keys 1,
    // 3, 2, 5 lifts 2 to the root and puts 5 in slot 3.
    if (child + 1 <= count && items[child + 1].key < items[child].key) ++child;
    if (moving.key <= items[child].key) break;
    items[i] = items[child];
    i = child;
  }
  items[i] = moving;
  return top;
}
