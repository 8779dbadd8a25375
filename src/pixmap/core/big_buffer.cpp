/*
 * Allocates memory for std::free; on Linux, requests from 4 MB up are aligned to 2 MB, rounded up
 * and advised for huge pages.
 */
#include "pixmap/core/big_buffer.h"

#include <algorithm>

#ifdef __linux__
#include <sys/mman.h>
#endif

void* AllocateBig(size_t bytes) {
  void* p = nullptr;
#ifdef __linux__
  constexpr size_t kHuge = size_t{2} << 20;
  if (bytes >= 2 * kHuge) {
    const size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
    if (posix_memalign(&p, kHuge, rounded) != 0) return nullptr;
    madvise(p, rounded, MADV_HUGEPAGE);
    return p;
  }
#endif
  return std::malloc(std::max<size_t>(bytes, 1));
}
