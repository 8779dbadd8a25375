// Check(x) for fuzz targets: an invariant that fails aborts with its text, so the driver
// keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void FuzzCheckAt(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}
#define Check(x) FuzzCheckAt((x), #x)
