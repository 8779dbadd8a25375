// Reading a stored count that the rest of the data must be able to hold.
#pragma once

#include "engine/core/coded_buffer.h"

#include <cstdint>

// The next number when it is not negative and n items of at least bytesEach bytes fit in the
// bytes that remain; else -1.
inline int32_t ReadCount(CODEDBUFFER& buffer, int64_t bytesEach) {
  int32_t n = buffer.GetNumber();
  if (buffer.ReadPastEnd() || n < 0 || n * bytesEach > buffer.Remaining()) return -1;
  return n;
}
