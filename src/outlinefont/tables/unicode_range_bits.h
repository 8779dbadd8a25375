// The table of Unicode ranges behind the OS/2 table's ulUnicodeRange bits, shared by the
// sfnt tables and the bitmap font: 95 entries, each a bit with one block of codes.
#pragma once

#include <cstdint>

struct UNICODERANGEBIT {
  int16_t bit;     // -1: the entry is not in use
  uint32_t first;  // 0xFFFF: the entry is not in use
  uint32_t last;
  const char* name;
};

// Entry i (0..94); null outside.
const UNICODERANGEBIT* GetUnicodeRange(int32_t i);
// The entry with exactly that name, or -1.
int32_t FindUnicodeRangeByName(const char* name);
