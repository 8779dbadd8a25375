#include "foundation/packbits.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/errors.h"

namespace {

constexpr bool kLittle = std::endian::native == std::endian::little;
constexpr uint64_t kOnes = 0x0101010101010101ull;

uint64_t Load8(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Literals are mostly a few bytes long: a block copy's start-up would cost more than they do.
// Whole words are copied, so up to 7 bytes past the end may be written: callers leave room.
void CopyShort(uint8_t* d, const uint8_t* s, const uint8_t* sEnd, int64_t n) {
  for (; n >= 8; n -= 8, d += 8, s += 8) std::memcpy(d, s, 8);
  if (n > 0 && sEnd - s >= 8) {
    std::memcpy(d, s, 8);
    return;
  }
  for (; n > 0; --n) *d++ = *s++;
}

// The high bit of each byte of v that is zero.
uint64_t ZeroBytes(uint64_t v) {
  const uint64_t low = ~(kOnes << 7);
  return ~(((v & low) + low) | v) & (kOnes << 7);
}

// Where the run of b that p continues ends, at most stop; eight bytes at a time, since whole
// blank rows are the bulk of an image.
const uint8_t* RunEnd(const uint8_t* p, const uint8_t* stop, uint8_t b) {
  if constexpr (kLittle) {
    const uint64_t pattern = kOnes * b;
    for (; stop - p >= 8; p += 8)
      if (const uint64_t diff = Load8(p) ^ pattern) return p + (std::countr_zero(diff) >> 3);
  }
  while (p < stop && *p == b) ++p;
  return p;
}

// How many bytes from p, at most cap, each differ from the byte after them (the last input
// byte has none after it and counts): those all go into literals.
int64_t LiteralStretch(const uint8_t* p, const uint8_t* end, int64_t cap) {
  const int64_t n = std::min<int64_t>(cap, end - p);
  int64_t i = 0;
  if constexpr (kLittle) {
    // A zero byte in x ^ (x shifted by one byte) is a byte equal to its successor.
    for (; i + 9 <= end - p && i + 8 <= n; i += 8)
      if (const uint64_t z = ZeroBytes(Load8(p + i) ^ Load8(p + i + 1))) return i + (std::countr_zero(z) >> 3);
  }
  for (; i < n; ++i)
    if (p + i + 1 < end && p[i] == p[i + 1]) break;
  return i;
}

}  // namespace

int32_t PackBitsEncode(const uint8_t*& inRef, int32_t inCount, uint8_t*& outRef, int32_t outCapacity) {
  enum State { kBase, kLiteral, kRun, kLiteralRun };
  const uint8_t* const inStart = inRef;
  const uint8_t* in = inRef;
  const uint8_t* const inEnd = in + std::max(inCount, 0);
  uint8_t* op = outRef;
  uint8_t* const oend = op + std::max(outCapacity, 0);
  uint8_t* lastLiteral = nullptr;       // code byte of the literal being extended
  const uint8_t* literalInput = nullptr;  // where that literal's input began
  State state = kBase;

  while (in < inEnd) {
    // Bytes that each differ from the next become literals without a pass of the loop each,
    // as long as the output is far from full (the loop below then codes them the same way).
    if (state == kBase || state == kLiteral) {
      int64_t left = LiteralStretch(in, inEnd, (oend - op - 24) / 2);
      const bool stretch = left > 0;
      if (stretch) {
        if (state == kLiteral) {
          const int64_t n = std::min<int64_t>(left, 127 - *lastLiteral);
          CopyShort(op, in, inEnd, n);
          op += n, in += n, left -= n;
          *lastLiteral = static_cast<uint8_t>(*lastLiteral + n);
          if (*lastLiteral == 127) state = kBase;
        }
        while (left > 0) {
          const int64_t n = std::min<int64_t>(left, 128);
          lastLiteral = op;
          literalInput = in;
          *op++ = static_cast<uint8_t>(n - 1);
          CopyShort(op, in, inEnd, n);
          op += n, in += n, left -= n;
          state = n == 128 ? kBase : kLiteral;
        }
      }
      // A pair of equal bytes between literal bytes joins the literal, as the folding below
      // would have it; on a noisy scan this is most of what interrupts the literals.
      if (state == kLiteral && *lastLiteral < 126 && oend - op >= 32 && inEnd - in >= 3 && in[0] == in[1] &&
          in[1] != in[2] && (inEnd - in == 3 || in[2] != in[3])) {
        op[0] = in[0];
        op[1] = in[1];
        op += 2, in += 2;
        *lastLiteral = static_cast<uint8_t>(*lastLiteral + 2);
        if (*lastLiteral == 127) state = kBase;
        continue;
      }
      if (stretch) continue;
    }
    const uint8_t b = *in;
    // A run is counted only as far as its codes (two bytes per 128) can fit.
    const int64_t limit = ((oend - op) / 2 - 4) * 128;
    const uint8_t* stop = limit < inEnd - in ? in + std::max<int64_t>(limit, 1) : inEnd;
    int64_t r = RunEnd(in + 1, stop, b) - in;

    for (;;) {  // handles one input run, possibly in several codes
      if (op + 2 >= oend) {
        if (state == kLiteral || state == kLiteralRun) {
          in = literalInput;
          op = lastLiteral;
        }
        inRef = in;
        outRef = op;
        return static_cast<int32_t>(in - inStart);
      }
      if (state == kLiteralRun) {
        if (r == 1 && op[-2] == 0xFF && *lastLiteral < 126) {
          // A run of two between literals costs as much as two literal bytes: fold it in.
          *lastLiteral = static_cast<uint8_t>(*lastLiteral + 2);
          op[-2] = op[-1];
          state = *lastLiteral == 127 ? kBase : kLiteral;
        } else {
          state = kRun;
        }
        continue;
      }
      if (r > 1) {
        state = state == kLiteral ? kLiteralRun : kRun;
        if (r > 128) {
          *op++ = static_cast<uint8_t>(-127);
          *op++ = b;
          r -= 128;
          in += 128;
          continue;
        }
        *op++ = static_cast<uint8_t>(-(r - 1));
        *op++ = b;
        in += r;
        break;
      }
      if (state == kLiteral) {
        ++*lastLiteral;
        *op++ = b;
        if (*lastLiteral == 127) state = kBase;
      } else {
        lastLiteral = op;
        literalInput = in;
        *op++ = 0;
        *op++ = b;
        state = kLiteral;
      }
      in += 1;
      break;
    }
  }
  inRef = in;
  outRef = op;
  return static_cast<int32_t>(in - inStart);
}

int32_t PackBitsDecode(const uint8_t* coded, int32_t codedLength, uint8_t*& out, int32_t outLimit) {
  int32_t produced = 0;
  int32_t i = 0;
  while (i < codedLength && produced < outLimit) {
    const auto c = static_cast<int8_t>(coded[i++]);
    const int32_t room = outLimit - produced;
    if (c >= 0) {
      const int32_t n = c + 1;
      if (i + n > codedLength) throw LException(ErrCode::kBadFormat, "packed literal runs past its chunk");
      const int32_t k = std::min(n, room);
      std::memcpy(out, coded + i, static_cast<size_t>(k));
      out += k;
      produced += k;
      i += n;
    } else if (c != -128) {
      if (i >= codedLength) throw LException(ErrCode::kBadFormat, "packed run without its byte");
      const int32_t k = std::min(1 - c, room);
      std::memset(out, coded[i++], static_cast<size_t>(k));
      out += k;
      produced += k;
    }
  }
  return produced;
}
