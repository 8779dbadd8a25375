/*
 * Joins a process-wide atomic width limit with what the processor reports, asked once and then
 * remembered, so that a query answers true only when both allow that width.
 */
#include "pixmap/core/vector_limit.h"

#include <atomic>
#include <utility>

namespace {

std::atomic<int32_t> gVectorLimit{512};

bool Has(bool wide) {
#if defined(__x86_64__)
  static const bool has512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
  }();
  static const bool has256 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return wide ? has512 : has256;
#else
  (void)wide;
  // Without x86-64 both queries are false at any limit.
  return false;
#endif
}

}  // namespace

int32_t SetVectorLimit(int32_t bits) { return gVectorLimit.exchange(bits); }

int32_t GetVectorLimit() { return gVectorLimit.load(std::memory_order_relaxed); }

bool UseVectors512() { return GetVectorLimit() >= 512 && Has(true); }

bool UseVectors256() { return GetVectorLimit() >= 256 && Has(false); }
