// Buffers of megabytes that a pass fills whole (a page's levels or fill map): not cleared, and
// on huge pages where the system has them, so that the kernel takes one fault for 2 MB of them
// rather than one for every 4 KB.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

struct SFreeBigBuffer {
  void operator()(void* p) const { std::free(p); }
};

template <class T>
using TBigBuffer = std::unique_ptr<T[], SFreeBigBuffer>;

// Uninitialised bytes (at least one) for std::free; null when there is no memory.
void* AllocateBig(size_t bytes);

// The same for count elements; no memory throws std::bad_alloc.
template <class T>
TBigBuffer<T> MakeBigBuffer(size_t count) {
  void* p = AllocateBig(count * sizeof(T));
  if (p == nullptr) throw std::bad_alloc();
  return TBigBuffer<T>(static_cast<T*>(p));
}
