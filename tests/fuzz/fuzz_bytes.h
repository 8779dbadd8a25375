// The input of a fuzz target read as little-endian numbers; past its end every byte reads 0,
// so that any input decodes into some case.
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzBytes {
  const uint8_t* p;
  size_t n;
  uint8_t U8() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  int16_t S16() { return static_cast<int16_t>(U8() | (U8() << 8)); }
};
