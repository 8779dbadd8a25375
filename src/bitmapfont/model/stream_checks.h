// Counts and lengths read from a stream are checked against the bytes it still holds before
// anything is made for them.
#pragma once

#include <cstdint>

#include "foundation/errors.h"
#include "foundation/lstream.h"

inline int64_t BytesLeft(const LStream& stream) {
  return int64_t{stream.GetLength()} - stream.GetPosition();
}

// Throws the read error (-19) unless count items of itemSize bytes can still be in the stream.
inline void RequireItems(const LStream& stream, int64_t count, int64_t itemSize) {
  if (count < 0 || count * itemSize > BytesLeft(stream)) throw LException(ErrCode::kReadError);
}
