// Small helpers the foundation tests share.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

#include "foundation/errors.h"
#include "foundation/lhandlestream.h"
#include "foundation/tarray.h"

namespace ftest {

// The code of the error of type E the call throws; 1 when it throws none.
template <typename E = CodedError, typename F>
int32_t CodeOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Code();
  }
  return 1;
}

// A stream that reads the bytes, and the bytes a stream holds.
inline LHandleStream StreamOf(const std::vector<uint8_t>& bytes) {
  MemHandle* h = NewMemHandle(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(h->data, bytes.data(), bytes.size());
  return LHandleStream(h);
}
inline std::vector<uint8_t> StreamBytes(const LHandleStream& s) {
  const MemHandle* h = s.GetDataHandle();
  return h ? std::vector<uint8_t>(h->data, h->data + s.GetLength()) : std::vector<uint8_t>{};
}

inline TArray<int32_t> MakeInts(std::initializer_list<int32_t> values) {
  TArray<int32_t> a;
  for (int32_t v : values) a.Append(v);
  return a;
}

// Reproducible random bytes.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> b(n);
  std::mt19937 rng(seed);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

}  // namespace ftest
