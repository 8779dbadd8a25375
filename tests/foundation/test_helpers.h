// Small helpers the foundation tests share.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "foundation/errors.h"

namespace ftest {

// The code of the coded error the call throws; 1 when it throws none.
template <typename F>
int32_t CodeOf(F&& f) {
  try {
    f();
  } catch (const CodedError& e) {
    return e.Code();
  }
  return 1;
}

// Reproducible random bytes.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> b(n);
  std::mt19937 rng(seed);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

}  // namespace ftest
