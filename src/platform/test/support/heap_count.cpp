#include "heap_count.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define LUMI_HEAP_COUNT_BY_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMI_HEAP_COUNT_BY_SANITIZER 1
#endif
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<int64_t> heapNow{0};
std::atomic<int64_t> heapPeak{0};

void Add(int64_t size) {
  const int64_t now = heapNow.fetch_add(size, std::memory_order_relaxed) + size;
  int64_t peak = heapPeak.load(std::memory_order_relaxed);
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void Remove(int64_t size) { heapNow.fetch_sub(size, std::memory_order_relaxed); }

}  // namespace

#if LUMI_HEAP_COUNT_BY_SANITIZER

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                          void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);

namespace {
// Freed blocks sit in the sanitizer's quarantine, so resident memory would overstate the heap.
void OnMalloc(const volatile void*, size_t size) {
  if (counting.load(std::memory_order_relaxed)) Add(static_cast<int64_t>(size));
}
void OnFree(const volatile void* p) {
  if (counting.load(std::memory_order_relaxed)) Remove(static_cast<int64_t>(__sanitizer_get_allocated_size(p)));
}
}  // namespace

void lumitest::StartHeapCount() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  (void)installed;
  heapNow = 0;
  heapPeak = 0;
  counting = true;
}

#else

// Resident pages would count code and arenas a piece of work first touches, and would miss
// pages it reuses, so the blocks themselves are counted: these replace the C library's
// functions for the whole process (the executable's definitions come first) and hand on to
// its own entry points.
extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
}

namespace {
void* Made(void* p) {
  if (p != nullptr && counting.load(std::memory_order_relaxed)) Add(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void Freeing(void* p) {
  if (p != nullptr && counting.load(std::memory_order_relaxed)) Remove(static_cast<int64_t>(malloc_usable_size(p)));
}
}  // namespace

extern "C" {
void* malloc(size_t n) noexcept { return Made(__libc_malloc(n)); }
void free(void* p) noexcept {
  Freeing(p);
  __libc_free(p);
}
void* calloc(size_t count, size_t size) noexcept { return Made(__libc_calloc(count, size)); }
void* realloc(void* p, size_t n) noexcept {
  const size_t old = p != nullptr ? malloc_usable_size(p) : 0;
  void* moved = __libc_realloc(p, n);
  // A failed realloc leaves the old block where it was.
  if (moved == nullptr && n != 0) return nullptr;
  if (counting.load(std::memory_order_relaxed)) Remove(static_cast<int64_t>(old));
  return Made(moved);
}
void* reallocarray(void* p, size_t count, size_t size) noexcept {
  size_t n = 0;
  if (__builtin_mul_overflow(count, size, &n)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(p, n);
}
void* memalign(size_t alignment, size_t n) noexcept { return Made(__libc_memalign(alignment, n)); }
void* aligned_alloc(size_t alignment, size_t n) noexcept { return Made(__libc_memalign(alignment, n)); }
int posix_memalign(void** out, size_t alignment, size_t n) noexcept {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = Made(__libc_memalign(alignment, n));
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void* valloc(size_t n) noexcept { return Made(__libc_valloc(n)); }
void* pvalloc(size_t n) noexcept { return Made(__libc_pvalloc(n)); }
}

void lumitest::StartHeapCount() {
  heapNow = 0;
  heapPeak = 0;
  counting = true;
}

#endif

int64_t lumitest::HeapNow() { return heapNow.load(); }
int64_t lumitest::HeapPeak() { return heapPeak.load(); }
